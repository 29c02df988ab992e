/*
 * Implements BasesDD on top of Conexion. AbrirBdD builds Conexion::Parametros from the public
 * fields, checks the port text, opens the link, tells alConectar and, when cCandado is set, takes
 * the server lock. The table operations wrap a query or a streamed result in a Recordset bound to
 * the first word after FROM. The settings operations read and write Dato/Valor rows with bound
 * values and, while Simulacion is active, report initial values, reads and writes to it. Opening
 * failures come back as false with m_ultimoError set; Ocupado and errors from the other operations
 * reach the caller as exceptions.
 */
#include "BasesDD.h"

#include "Error.h"
#include "Simulacion.h"

#include <QRegularExpression>

#include <algorithm>

namespace hostlib {

namespace {

// The table that new rows go to: the first word of the text after FROM.
QString tablaDe(const QString& source) {
    // Splits on any run of whitespace and keeps the first piece, so " `Ventas` WHERE Id > 3" gives
    // "`Ventas`", and the check below turns that into Ventas.
    QString t = source.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    // Needs more than two characters, so a bare "``" is left as it is rather than becoming an
    // empty name.
    if (t.size() > 2 && t.startsWith(u'`') && t.endsWith(u'`'))
        t = t.mid(1, t.size() - 2);
    return t;
}

} // namespace

bool BasesDD::AbrirBdD(std::unique_ptr<Conexion>& cnn, const QString& base) {
    // The old connection is dropped first, which closes it and frees any lock it held, and it
    // leaves cnn empty on every false return below.
    cnn.reset();
    Conexion::Parametros p;
    p.servidor = cRuta.trimmed();
    p.usuario = cUsuario;
    p.password = cPassword;
    p.base = base.isEmpty() ? cMiBase : base;
    p.intentaTLS = bUsaTLS;
    p.requiereTLS = bRequiereTLS;
    p.certificadoCA = cCertificadoCA.trimmed();
    p.segundosDeEspera = iSegundosDeEspera;
    const QString puerto = cPuerto.trimmed();
    if (!puerto.isEmpty()) {
        bool ok = false;
        const int n = puerto.toInt(&ok);
        // Text such as "33o6", "0" or "70000" fails here before any network attempt. An empty port
        // leaves p.puerto at Conexion's default.
        if (!ok || n <= 0 || n > 65535) {
            m_ultimoError = QStringLiteral("No se pudo abrir la base de datos %1:%2/%3 (usuario %4): "
                                           "el puerto \"%2\" no es un número de puerto")
                                .arg(p.servidor, puerto, p.base, p.usuario);
            return false;
        }
        p.puerto = n;
    }
    try {
        cnn = std::make_unique<Conexion>(p);
        if (alConectar)
            alConectar(*cnn);
        if (!cCandado.isEmpty()) {
            // A short wait covers a run (or this run's previous job) that has just ended and whose
            // connection the server is still closing; it must stay well under the read timeout.
            const int espera = std::min(2, cnn->segundosDeEspera() / 3);
            QString quien;
            // With a 30 s timeout the wait is min(2, 10) = 2 s; with 5 s it is min(2, 1) = 1 s.
            if (cnn->tomaCandado(cCandado, espera, &quien) == Conexion::Candado::Ocupado) {
                // The description is read before the reset, because the connection is closed
                // before the exception leaves.
                const QString descripcion = cnn->descripcion();
                cnn.reset();
                m_ultimoError = QStringLiteral("otra corrida de LealtadQuirolan ya ejecuta un trabajo con la base de "
                                               "datos %1 (candado \"%2\" del servidor, tomado por %3)")
                                    .arg(descripcion, cCandado,
                                         quien.isEmpty() ? QStringLiteral("una conexión que ya terminó") : quien);
                throw Ocupado(m_ultimoError);
            }
        }
    } catch (const Ocupado&) {
        // Ocupado leaves as an exception with the connection already closed; only Error below
        // becomes a false return.
        throw;
    } catch (const Error& e) {
        // A connection made before the failure, for instance when alConectar throws, is closed so
        // that cnn stays empty.
        cnn.reset();
        m_ultimoError = e.mensaje();
        return false;
    }
    // Cleared on success, so ultimoError always describes the latest call.
    m_ultimoError.clear();
    return true;
}

bool BasesDD::AbrirTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source, const QString& columns,
                         bool flag) {
    Q_UNUSED(flag);
    return AbrirTabla(rs, cnn, source, columns, QList<Valor>{});
}

bool BasesDD::AbrirTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source, const QString& columns,
                         const QList<Valor>& valores) {
    // The previous rows of this variable are released before the new query is sent.
    rs.reset();
    // Blank or whitespace-only columns select every column, giving "SELECT * FROM source".
    const QString lista = columns.trimmed().isEmpty() ? QStringLiteral("*") : columns;
    // source goes into the SQL as given; only valores are bound. The Recordset gets the bare table
    // name so that rows added through it go to that table.
    rs = std::make_unique<Recordset>(cnn, tablaDe(source),
                                     cnn.consulta(QStringLiteral("SELECT %1 FROM %2").arg(lista, source), valores));
    // The recordset exists whether or not a row came back; only the return value tells the two
    // cases apart.
    return !rs->Eof();
}

bool BasesDD::RecorreTabla(std::unique_ptr<Recordset>& rs, Conexion& cnn, const QString& source,
                           const QString& columns, const QList<Valor>& valores) {
    rs.reset();
    const QString lista = columns.trimmed().isEmpty() ? QStringLiteral("*") : columns;
    const QString tabla = tablaDe(source);
    // Uses cnn.flujo rather than consulta: rows arrive as they are walked, and the table is named
    // for its messages.
    rs = std::make_unique<Recordset>(cnn, tabla,
                                     cnn.flujo(QStringLiteral("SELECT %1 FROM %2").arg(lista, source), valores,
                                               QStringLiteral("la tabla ") + tabla));
    return !rs->Eof();
}

void BasesDD::CierraTabla(std::unique_ptr<Recordset>& rs) {
    rs.reset();
}

void BasesDD::CierraBdD(std::unique_ptr<Conexion>& cnn) {
    cnn.reset();
}

Valor BasesDD::LeeDato(const QString& clave, Conexion& cnn, const QString& tabla) {
    // The table name passes Conexion::identificador before it is placed between backticks; the key
    // is always bound.
    const QString t = Conexion::identificador(tabla, QStringLiteral("tabla"));
    Resultado q = cnn.consulta(QStringLiteral("SELECT Valor FROM `%1` WHERE Dato = ?").arg(t), {Valor(clave)});
    if (!q.next()) {
        // Under simulation, a key missing from the table falls back to the initial value
        // Simulacion noted for this database and key.
        if (Simulacion::activa())
            if (const std::optional<QString> iniciado = Simulacion::datoIniciado(cnn.base(), clave))
                return Valor(*iniciado);
        return Valor(QString());
    }
    // A NULL Valor reads as an empty text, the same as a missing key.
    if (q.isNull(0))
        return Valor(QString());
    return Valor(q.value(0).toString());
}

void BasesDD::GrabaDato(const QString& clave, const Valor& valor, Conexion& cnn, const QString& tabla) {
    const QString t = Conexion::identificador(tabla, QStringLiteral("tabla"));
    // A valid Fecha becomes yyyy-MM-dd text; an invalid one falls back to its texto().
    const QString texto = valor.tipo() == Valor::Tipo::Fecha && valor.aFecha().isValid()
                              ? valor.aFecha().toString(QStringLiteral("yyyy-MM-dd"))
                              : valor.texto();
    // The old value is read before the writes so that Simulacion can record it beside the new one;
    // outside simulation this extra query is skipped.
    const QString antes = Simulacion::activa() ? LeeDato(clave, cnn, tabla).texto() : QString();
    // Update, then insert only when the key is still missing: right whether or not the host's
    // table has a unique key on Dato.
    cnn.Execute(QStringLiteral("UPDATE `%1` SET Valor = ? WHERE Dato = ?").arg(t), {Valor(texto), Valor(clave)});
    // The key is bound twice, for the row and for NOT EXISTS; when the UPDATE already matched a
    // row, this INSERT adds nothing.
    cnn.Execute(QStringLiteral("INSERT INTO `%1` (Dato, Valor) SELECT ?, ? FROM DUAL "
                               "WHERE NOT EXISTS (SELECT 1 FROM `%1` WHERE Dato = ?)")
                    .arg(t),
                {Valor(clave), Valor(texto), Valor(clave)});
    if (Simulacion::activa())
        Simulacion::anotaMarcador(cnn.base(), clave, antes, texto);
}

void BasesDD::IniciaDato(const QString& clave, const QString& inicial, const QString& tipo, const QString& descripcion,
                         Conexion& cnn, const QString& tabla) {
    const QString t = Conexion::identificador(tabla, QStringLiteral("tabla"));
    // An existing entry is never overwritten, so its value, type and description survive a
    // repeated call.
    cnn.Execute(QStringLiteral("INSERT INTO `%1` (Dato, Valor, Tipo, Descripcion) SELECT ?, ?, ?, ? FROM DUAL "
                               "WHERE NOT EXISTS (SELECT 1 FROM `%1` WHERE Dato = ?)")
                    .arg(t),
                {Valor(clave), Valor(inicial), Valor(tipo), Valor(descripcion), Valor(clave)});
    if (Simulacion::activa())
        Simulacion::iniciaDato(cnn.base(), clave, inicial);
}

Valor BasesDD::NoNull(const Valor& campo) const {
    return campo.esNulo() ? Valor(QString()) : campo;
}

qint64 BasesDD::LastId(Conexion& cnn, const QString& tabla, const QString& columna) {
    // Both names go through identificador only for the exception it raises on a bad name; the id
    // itself comes from the connection.
    Conexion::identificador(tabla, QStringLiteral("tabla"));
    Conexion::identificador(columna, QStringLiteral("campo"));
    // The id this connection was given for that table: the table's maximum may already belong to
    // another program's row, and the connection's last id to another table's.
    const qint64 id = cnn.ultimoIdDe(tabla);
    // Zero means this connection has added no row to that table.
    if (id == 0)
        throw Error(QStringLiteral("No se ha agregado ninguna fila a la tabla %1 por la conexión %2")
                        .arg(tabla, cnn.descripcion()));
    return id;
}

qint64 BasesDD::LastRec(Conexion& cnn, const QString& tabla) {
    const QString t = Conexion::identificador(tabla, QStringLiteral("tabla"));
    // A row count, not an id; 0 only when the server returns no row.
    Resultado q = cnn.consulta(QStringLiteral("SELECT COUNT(*) FROM `%1`").arg(t));
    return q.next() ? q.value(0).toLongLong() : 0;
}

double BasesDD::Sum(Conexion& cnn, const QString& source, const QString& columna) {
    const QString c = Conexion::identificador(columna, QStringLiteral("campo"));
    // COALESCE turns an empty or all-NULL column into 0. The sum is read as text, so "12.50"
    // becomes 12.5. source is pasted in unchanged.
    Resultado q = cnn.consulta(QStringLiteral("SELECT COALESCE(SUM(`%1`), 0) FROM %2").arg(c, source));
    return q.next() ? q.value(0).toString().toDouble() : 0.0;
}

} // namespace hostlib
