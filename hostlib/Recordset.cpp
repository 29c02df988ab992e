#include "Recordset.h"

#include "Conexion.h"
#include "Error.h"

#include <QRegularExpression>

namespace hostlib {

namespace {

// MySQL's own type numbers (MYSQL_TYPE_...), as Resultado::tipoMysql reports them.
constexpr int kMysqlDecimal = 0;
constexpr int kMysqlFloat = 4;
constexpr int kMysqlDouble = 5;
constexpr int kMysqlTime = 11;
constexpr int kMysqlNewDecimal = 246;

Valor valorDeCampo(int tipoQt, int tipo, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return Valor();
    if (tipoQt == QMetaType::Double) {
        // A DECIMAL arrives as the server's exact text.
        const QString texto = v.toString();
        if (tipo == kMysqlFloat || tipo == kMysqlDouble)
            return Valor(v.toDouble());
        static const QRegularExpression exacto(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
        if (tipo == kMysqlDecimal || tipo == kMysqlNewDecimal || exacto.match(texto).hasMatch())
            return Valor::decimal(texto);
        return Valor(v.toDouble());
    }
    // TIME comes as text, since the server's range exceeds one day; a time of
    // day is still a time.
    if (tipo == kMysqlTime) {
        const QTime hora = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        if (hora.isValid())
            return Valor(hora);
    }
    return Valor::desdeVariant(v);
}

} // namespace

Recordset::Recordset(Conexion& cnn, const QString& tabla, Resultado filas)
    : m_cnn(&cnn), m_tabla(tabla), m_filas(std::move(filas)) {
    m_total = m_filas.size();
    for (int i = 0; i < m_filas.columnas(); ++i)
        m_columnas.append(m_filas.nombre(i));
    m_eof = !m_filas.next();
}

Recordset::~Recordset() = default;

// Jobs ask for the same names in the same order on every row, mostly spelt as the columns are:
// the column after the last one asked for is tried first, then an exact match, then any case.
int Recordset::indice(const QString& nombre) const {
    const qsizetype n = m_columnas.size();
    if (m_pista < n && m_columnas.at(m_pista) == nombre)
        return m_pista++;
    for (qsizetype k = 0; k < n; ++k) {
        if (m_columnas.at(k) == nombre) {
            m_pista = k + 1;
            return int(k);
        }
    }
    for (qsizetype k = 0; k < n; ++k) {
        if (m_columnas.at(k).compare(nombre, Qt::CaseInsensitive) == 0)
            return int(k);
    }
    return -1;
}

Valor Recordset::Campo(const QString& nombre) const {
    if (m_agregando) {
        for (const auto& [n, v] : m_nuevos)
            if (n.compare(nombre, Qt::CaseInsensitive) == 0)
                return v;
    }
    const int i = indice(nombre);
    if (i < 0)
        throw Error(QStringLiteral("El campo %1 no existe en la consulta de la tabla %2").arg(nombre, m_tabla));
    if (m_agregando)
        return Valor();
    if (m_eof)
        throw Error(QStringLiteral("No hay fila actual para leer el campo %1 de la tabla %2").arg(nombre, m_tabla));
    if (m_filas.isNull(i))
        return Valor();
    return valorDeCampo(m_filas.tipoQt(i), m_filas.tipoMysql(i), m_filas.value(i));
}

void Recordset::MoveNext() {
    if (m_eof)
        throw Error(QStringLiteral("No hay más filas en la consulta de la tabla %1").arg(m_tabla));
    m_eof = !m_filas.next();
}

void Recordset::AddNew() {
    Conexion::identificador(m_tabla, QStringLiteral("tabla"));
    m_agregando = true;
    m_nuevos.clear();
}

void Recordset::Asigna(const QString& nombre, const Valor& valor) {
    if (!m_agregando)
        throw Error(QStringLiteral("Se asignó el campo %1 de la tabla %2 sin agregar una fila").arg(nombre, m_tabla));
    Conexion::identificador(nombre, QStringLiteral("campo de la tabla ") + m_tabla);
    const Valor v = m_cnn->paraColumna(m_tabla, nombre, valor);

    for (auto& par : m_nuevos) {
        if (par.first.compare(nombre, Qt::CaseInsensitive) == 0) {
            par.second = v;
            return;
        }
    }
    m_nuevos.append({nombre, v});
}

void Recordset::Update() {
    if (!m_agregando)
        throw Error(QStringLiteral("Se guardó una fila de la tabla %1 sin agregarla").arg(m_tabla));
    QStringList columnas, marcas;
    QList<Valor> valores;
    for (const auto& [nombre, valor] : m_nuevos) {
        columnas << u'`' + nombre + u'`';
        marcas << QStringLiteral("?");
        valores << valor;
    }
    const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                            .arg(m_tabla, columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
    m_cnn->Execute(sql, valores);
    m_agregando = false;
    m_nuevos.clear();
}

} // namespace hostlib
