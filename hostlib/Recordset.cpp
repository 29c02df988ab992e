#include "Recordset.h"

#include "Conexion.h"
#include "Error.h"
#include "MotivoEnEspanol.h"

#include <QRegularExpression>
#include <QSqlField>

#include <mysql.h>

namespace hostlib {

namespace {

// MySQL's own type numbers, as QSqlField::typeID() reports them.
constexpr int kMysqlDecimal = 0;
constexpr int kMysqlFloat = 4;
constexpr int kMysqlDouble = 5;
constexpr int kMysqlTime = 11;
constexpr int kMysqlNewDecimal = 246;

Valor valorDeCampo(int tipoQt, int tipo, const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return Valor();
    if (tipoQt == QMetaType::Double) {
        // With QSql::HighPrecision a DECIMAL arrives as the server's exact text.
        const QString texto = v.toString();
        if (tipo == kMysqlFloat || tipo == kMysqlDouble)
            return Valor(v.toDouble());
        static const QRegularExpression exacto(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
        if (tipo == kMysqlDecimal || tipo == kMysqlNewDecimal || exacto.match(texto).hasMatch())
            return Valor::decimal(texto);
        return Valor(v.toDouble());
    }
    // The driver hands TIME over as text, since the server's range exceeds one day; a time of
    // day is still a time.
    if (tipo == kMysqlTime) {
        const QTime hora = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        if (hora.isValid())
            return Valor(hora);
    }
    return Valor::desdeVariant(v);
}

// What Qt's driver makes of a column of this type: the QVariant type its values come in, so that a
// streamed row gives the very Valor a stored one gives.
int tipoQtDe(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return (f.flags & UNSIGNED_FLAG) && f.type != MYSQL_TYPE_YEAR ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_LONGLONG:
        return (f.flags & UNSIGNED_FLAG) ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
        return f.charsetnr == 63 ? QMetaType::QByteArray : QMetaType::QString; // 63: binary
    default:
        return QMetaType::QString; // TIME among them: its range passes a day
    }
}

QVariant variantDe(int tipoQt, const char* dato, unsigned long largo) {
    switch (tipoQt) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QVariant(QByteArray::fromRawData(dato, qsizetype(largo)).toLongLong());
    case QMetaType::ULongLong:
        return QVariant(QByteArray::fromRawData(dato, qsizetype(largo)).toULongLong());
    case QMetaType::Double:
        return QVariant(QString::fromLatin1(dato, qsizetype(largo)));
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(dato, qsizetype(largo)), Qt::ISODate));
    case QMetaType::QDateTime:
        return QVariant(QDateTime::fromString(QString::fromLatin1(dato, qsizetype(largo)), Qt::ISODate));
    case QMetaType::QByteArray:
        return QVariant(QByteArray(dato, qsizetype(largo)));
    default:
        return QVariant(QString::fromUtf8(dato, qsizetype(largo)));
    }
}

} // namespace

struct Flujo {
    MYSQL_RES* resultado = nullptr;
    // Kept apart: the client library clears the result's own link once a fetch ends, be it at
    // the end of the rows or on an error, and only the link tells the two apart.
    MYSQL* enlace = nullptr;
    qint64 leidas = 0;
    MYSQL_ROW fila = nullptr;
    unsigned long* largos = nullptr;
    ~Flujo() {
        // Reads what is left of the rows first, so that the connection can serve the next statement.
        if (resultado)
            mysql_free_result(resultado);
    }
};

Recordset::Recordset(Conexion& cnn, const QString& tabla, st_mysql_res* flujo)
    : m_cnn(&cnn), m_tabla(tabla), m_flujo(std::make_unique<Flujo>()) {
    m_flujo->resultado = flujo;
    m_flujo->enlace = flujo->handle;
    m_total = -1;
    const unsigned n = mysql_num_fields(flujo);
    const MYSQL_FIELD* campos = mysql_fetch_fields(flujo);
    m_columnas.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        m_columnas.append({QString::fromUtf8(campos[i].name), tipoQtDe(campos[i]), int(campos[i].type)});
    siguienteDelFlujo();
}

Recordset::~Recordset() = default;

void Recordset::siguienteDelFlujo() {
    MYSQL_RES* r = m_flujo->resultado;
    m_flujo->fila = mysql_fetch_row(r);
    m_flujo->largos = m_flujo->fila ? mysql_fetch_lengths(r) : nullptr;
    m_eof = !m_flujo->fila;
    if (!m_eof) {
        ++m_flujo->leidas;
        return;
    }
    // The end of the rows, or a link cut or frozen on the way (read timeout): the latter must not
    // pass for the end, or a job would take the rows read so far for the whole table.
    MYSQL* mysql = m_flujo->enlace;
    if (mysql && mysql_errno(mysql) != 0)
        throw Error(QStringLiteral("Error al leer las filas de la tabla %1 en la base de datos %2 (después de %3 "
                                   "filas): %4")
                        .arg(m_tabla, m_cnn->descripcion())
                        .arg(m_flujo->leidas)
                        .arg(MotivoEnEspanol::de(int(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)))));
}

Recordset::Recordset(Conexion& cnn, const QString& tabla, QSqlQuery consulta)
    : m_cnn(&cnn), m_tabla(tabla), m_consulta(std::move(consulta)) {
    m_total = m_consulta.size();
    if (m_total < 0)
        m_total = 0;
    m_eof = !m_consulta.next();
    const QSqlRecord campos = m_consulta.record();
    m_columnas.reserve(campos.count());
    for (int i = 0; i < campos.count(); ++i) {
        const QSqlField campo = campos.field(i);
        m_columnas.append({campo.name(), campo.metaType().id(), campo.typeID()});
    }
}

// Jobs ask for the same names in the same order on every row, mostly spelt as the columns are:
// the column after the last one asked for is tried first, then an exact match, then any case.
int Recordset::indice(const QString& nombre) const {
    const qsizetype n = m_columnas.size();
    if (m_pista < n && m_columnas.at(m_pista).nombre == nombre)
        return m_pista++;
    for (qsizetype k = 0; k < n; ++k) {
        if (m_columnas.at(k).nombre == nombre) {
            m_pista = k + 1;
            return int(k);
        }
    }
    for (qsizetype k = 0; k < n; ++k) {
        if (m_columnas.at(k).nombre.compare(nombre, Qt::CaseInsensitive) == 0)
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
    const Columna& c = m_columnas.at(i);
    if (m_flujo) {
        const char* dato = m_flujo->fila[i];
        if (!dato)
            return Valor();
        return valorDeCampo(c.tipoQt, c.tipoMysql, variantDe(c.tipoQt, dato, m_flujo->largos[i]));
    }
    return valorDeCampo(c.tipoQt, c.tipoMysql, m_consulta.value(i));
}

void Recordset::MoveNext() {
    if (m_eof)
        throw Error(QStringLiteral("No hay más filas en la consulta de la tabla %1").arg(m_tabla));
    if (m_flujo)
        siguienteDelFlujo();
    else
        m_eof = !m_consulta.next();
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
