/*
 * Wraps one Resultado as a forward-only cursor and as an insert buffer for one table. The
 * constructor fetches the first row at once, so Eof is right before any MoveNext. Campo and
 * filaActual read the current row through the shared Forma, which maps names to column indexes.
 * AddNew, Asigna and Update form the insert path: AddNew checks the table name and starts
 * collecting, Asigna checks and converts each field, and Update sends one INSERT and leaves adding
 * mode.
 */
#include "Recordset.h"

#include "Conexion.h"
#include "Error.h"


namespace hostlib {

Recordset::Recordset(Conexion& cnn, const QString& tabla, Resultado filas)
    : m_cnn(&cnn), m_tabla(tabla), m_filas(std::move(filas)) {
    // Taken before any row is fetched, as the Resultado reports it.
    m_total = m_filas.size();
    m_forma = std::make_shared<const FilaLeida::Forma>(tabla, m_filas);
    m_eof = !m_filas.next();
}

Recordset::~Recordset() = default;

Valor Recordset::Campo(const QString& nombre) const {
    // While adding, a field already assigned is read back from m_nuevos; a column that exists but
    // is unassigned reads as an empty Valor, and the walked row is not consulted.
    if (m_agregando) {
        for (const auto& [n, v] : m_nuevos)
            if (n.compare(nombre, Qt::CaseInsensitive) == 0)
                return v;
    }
    const int i = m_forma->indice(nombre, m_pista);
    if (i < 0)
        throw Error(QStringLiteral("El campo %1 no existe en la consulta de la tabla %2").arg(nombre, m_tabla));
    if (m_agregando)
        return Valor();
    if (m_eof)
        throw Error(QStringLiteral("No hay fila actual para leer el campo %1 de la tabla %2").arg(nombre, m_tabla));
    return m_forma->valor(i, m_filas.crudo(i));
}

FilaLeida Recordset::filaActual() const {
    if (m_eof || m_agregando)
        throw Error(QStringLiteral("No hay fila actual que guardar de la tabla %1").arg(m_tabla));
    return FilaLeida(m_forma, m_filas);
}

void Recordset::MoveNext() {
    if (m_eof)
        throw Error(QStringLiteral("No hay más filas en la consulta de la tabla %1").arg(m_tabla));
    // When no row is left, Resultado::next frees the result so the link serves the next statement;
    // a later MoveNext then throws.
    m_eof = !m_filas.next();
}

void Recordset::AddNew() {
    // The table name is checked here, before any field, because Update writes it into the INSERT
    // text between backquotes.
    Conexion::identificador(m_tabla, QStringLiteral("tabla"));
    m_agregando = true;
    m_nuevos.clear();
}

void Recordset::Asigna(const QString& nombre, const Valor& valor) {
    if (!m_agregando)
        throw Error(QStringLiteral("Se asignó el campo %1 de la tabla %2 sin agregar una fila").arg(nombre, m_tabla));
    Conexion::identificador(nombre, QStringLiteral("campo de la tabla ") + m_tabla);
    const Valor v = m_cnn->paraColumna(m_tabla, nombre, valor);

    // Assigning a field twice replaces its earlier value in place, so the column appears once and
    // keeps its first position.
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
    // For example, fields A then B give INSERT INTO `t` (`A`, `B`) VALUES (?, ?).
    for (const auto& [nombre, valor] : m_nuevos) {
        columnas << u'`' + nombre + u'`';
        marcas << QStringLiteral("?");
        valores << valor;
    }
    const QString sql = QStringLiteral("INSERT INTO `%1` (%2) VALUES (%3)")
                            .arg(m_tabla, columnas.join(QStringLiteral(", ")), marcas.join(QStringLiteral(", ")));
    m_cnn->Execute(sql, valores);
    // If Execute throws, these lines are not reached and the assigned fields stay for another
    // Update.
    m_agregando = false;
    m_nuevos.clear();
}

} // namespace hostlib
