/*
 * Keeps the state of a simulated run in static members: write counts per database, verb and table,
 * marker lines, keys made in memory and start-up data. Before each statement, revisa raises for
 * one that would end the transaction, lets writes to transactional tables run, and counts writes
 * to other tables as skipped. After a statement runs, anota adds its changed rows to the same
 * count, which cuentaDe finds or creates. resumen turns counts and markers into lines and clears
 * them, while activa(bool) clears all four stores.
 */
#include "Simulacion.h"

#include "Enlace.h"
#include "Error.h"
#include "Literales.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace hostlib {

// Entries stay in the order each database, verb and table first appeared, so resumen reports them
// in that order; cuentaDe finds them by a linear scan.
QList<Simulacion::Cuenta> Simulacion::s_cuentas;
QStringList Simulacion::s_marcadores;
bool Simulacion::s_activa = false;
QHash<QString, QByteArray> Simulacion::s_claves;
// Keyed by the database, a newline and the key, so one hash serves every database.
QHash<QString, QString> Simulacion::s_datos;

namespace {

// Exactly one of captures 1, 2 and 3 holds the verb and capture 4 the table without backquotes;
// for example "DELETE IGNORE FROM pedidos WHERE ..." gives DELETE and pedidos, and "DELETE p FROM
// pedidos p ..." gives pedidos as well.
const QRegularExpression& escritura() {
    // The verb and its table: INSERT/REPLACE [IGNORE] [INTO] t, UPDATE [IGNORE] t, DELETE [t] FROM t.
    static const QRegularExpression re(
        QStringLiteral("^\\s*(?:(INSERT|REPLACE)\\s+(?:(?:LOW_PRIORITY|DELAYED|HIGH_PRIORITY|IGNORE)\\s+)*(?:INTO\\s+)?|"
                       "(UPDATE)\\s+(?:(?:LOW_PRIORITY|IGNORE)\\s+)*|(DELETE)\\s+(?:(?:LOW_PRIORITY|QUICK|IGNORE)\\s+)*"
                       "(?:`?\\w+`?\\s+)?FROM\\s+)`?(\\w+)`?"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Statements that commit by themselves or change the transaction; the lookaheads let CREATE
// TEMPORARY, DROP TEMPORARY and ROLLBACK TO a savepoint through, since these leave the open
// transaction in place.
const QRegularExpression& sinVuelta() {
    static const QRegularExpression re(
        QStringLiteral("^\\s*(TRUNCATE|ALTER|DROP(?!\\s+TEMPORARY)|RENAME|LOCK\\s+TABLES?|CREATE(?!\\s+TEMPORARY)|"
                       "COMMIT|ROLLBACK(?!\\s+TO)|START\\s+TRANSACTION|BEGIN|SET\\s+autocommit)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

// Only one verb group takes part in a match, so joining the three gives that verb; uppercasing
// makes "insert" and "INSERT" share one count.
QString verbo(const QRegularExpressionMatch& m) {
    return (m.captured(1) + m.captured(2) + m.captured(3)).toUpper();
}

} // namespace

bool Simulacion::activa() {
    return s_activa;
}

// Turning the simulation on or off starts from nothing: counts, markers, in-memory keys and
// start-up data of an earlier run are dropped.
void Simulacion::activa(bool si) {
    s_activa = si;
    s_cuentas.clear();
    s_marcadores.clear();
    s_claves.clear();
    s_datos.clear();
}

// The first value given for a database and key wins; later calls leave it unchanged.
void Simulacion::iniciaDato(const QString& base, const QString& clave, const QString& valor) {
    if (!s_datos.contains(base + u'\n' + clave))
        s_datos.insert(base + u'\n' + clave, valor);
}

std::optional<QString> Simulacion::datoIniciado(const QString& base, const QString& clave) {
    const auto hallado = s_datos.constFind(base + u'\n' + clave);
    if (hallado == s_datos.constEnd())
        return std::nullopt;
    return hallado.value();
}

QByteArray Simulacion::claveEnMemoria(const QString& ruta, int largo) {
    // The absolute path is the key, so a relative and an absolute spelling of one file share one
    // key; the first call fixes the length, and later calls return the same bytes whatever largo
    // they pass.
    const QString llave = QFileInfo(ruta).absoluteFilePath();
    auto hallada = s_claves.find(llave);
    if (hallada == s_claves.end()) {
        QByteArray clave(largo, Qt::Uninitialized);
        // The system's own source of randomness, as for a key on disk.
        for (char& c : clave)
            c = char(QRandomGenerator::system()->bounded(256));
        hallada = s_claves.insert(llave, clave);
    }
    return hallada.value();
}

bool Simulacion::hayClaveEnMemoria(const QString& ruta) {
    return s_claves.contains(QFileInfo(ruta).absoluteFilePath());
}

bool Simulacion::revisa(const QString& sql, const QString& base, const Enlace& enlace) {
    // Checked before the write pattern, so a statement that would end the transaction raises even
    // when it also writes; reads and other statements not matched below run.
    const QRegularExpressionMatch prohibida = sinVuelta().match(sql);
    if (prohibida.hasMatch())
        throw Error(QStringLiteral("Simulación: \"%1\" en %2 no se puede deshacer; no se ejecutó")
                        .arg(prohibida.captured(1).simplified().toUpper(), base));
    const QRegularExpressionMatch m = escritura().match(sql);
    if (!m.hasMatch())
        return true;
    const QString tabla = m.captured(4);
    // A table that keeps no transactions (MyISAM, MEMORY) would keep the rows after the rollback.
    static QHash<QString, bool> transaccionales;
    const QString llave = base + u'.' + tabla.toLower();
    auto hallada = transaccionales.constFind(llave);
    if (hallada == transaccionales.constEnd()) {
        Resultado q;
        // Asked over the statement's own connection, so DATABASE() is that connection's schema; a
        // failed send or no row counts as transactional, and the statement then runs.
        const bool ok = enlace.envia(Literales::conValores(QStringLiteral("SELECT e.TRANSACTIONS FROM "
                                                                          "information_schema.TABLES t JOIN "
                                                                          "information_schema.ENGINES e ON e.ENGINE = "
                                                                          "t.ENGINE WHERE t.TABLE_SCHEMA = DATABASE() "
                                                                          "AND t.TABLE_NAME = ?"),
                                                           {Valor(tabla)})
                                         .toUtf8(),
                                     &q) &&
                        q.next();
        // A temporary table is not listed there; it goes with the connection anyway.
        hallada = transaccionales.insert(llave, !ok || q.value(0).toString().compare(u"YES", Qt::CaseInsensitive) == 0);
    }
    if (hallada.value())
        return true;
    // Each skipped statement adds one to omitidas; the first one's text, squeezed to single spaces
    // and cut to 200 characters, is kept as the example resumen shows.
    Cuenta& c = cuentaDe(base, verbo(m), tabla);
    if (c.omitidas++ == 0)
        c.primera = sql.simplified().left(200);
    return false;
}

void Simulacion::anota(const QString& base, const QString& sql, qint64 filas) {
    const QRegularExpressionMatch m = escritura().match(sql);
    if (!m.hasMatch())
        return;
    // Only writes are counted; a negative row count adds nothing.
    cuentaDe(base, verbo(m), m.captured(4)).filas += std::max<qint64>(filas, 0);
}

// Returns a reference into s_cuentas, valid only until the list grows again, so callers use it at
// once.
Simulacion::Cuenta& Simulacion::cuentaDe(const QString& base, const QString& verbo, const QString& tabla) {
    for (Cuenta& c : s_cuentas)
        if (c.base == base && c.verbo == verbo && c.tabla == tabla)
            return c;
    Cuenta nueva;
    nueva.base = base;
    nueva.verbo = verbo;
    nueva.tabla = tabla;
    s_cuentas.append(nueva);
    return s_cuentas.last();
}

void Simulacion::anotaMarcador(const QString& base, const QString& clave, const QString& antes,
                               const QString& despues) {
    // Each call adds one line, so a marker recorded twice appears twice; an unchanged value gets
    // its own wording.
    s_marcadores.append(antes == despues
                            ? QStringLiteral("el marcador %1 de %2 se quedaría en %3").arg(clave, base, antes)
                            : QStringLiteral("el marcador %1 de %2 pasaría de %3 a %4").arg(clave, base, antes, despues));
}

QStringList Simulacion::resumen() {
    QStringList lineas;
    // Per count, changed rows come before skipped statements; a count with base ventas, tabla
    // pedidos, verbo UPDATE and filas 3 gives "ventas.pedidos: UPDATE de 3 filas".
    for (const Cuenta& c : s_cuentas) {
        if (c.filas > 0)
            lineas.append(QStringLiteral("%1.%2: %3 de %4 filas").arg(c.base, c.tabla, c.verbo).arg(c.filas));
        if (c.omitidas > 0)
            lineas.append(QStringLiteral("%1.%2: se harían %3 sentencias %4 que no se ejecutaron, porque la tabla "
                                         "no guarda transacciones y no se podrían deshacer; la primera: %5")
                              .arg(c.base, c.tabla)
                              .arg(c.omitidas)
                              .arg(c.verbo, c.primera));
    }
    // Added before the markers, so a run that only moved markers still opens with this line.
    if (lineas.isEmpty())
        lineas.append(QStringLiteral("ninguna fila cambiaría"));
    lineas += s_marcadores;
    // Only counts and markers are cleared, so the next summary covers what follows; keys and
    // start-up data last until activa is called.
    s_cuentas.clear();
    s_marcadores.clear();
    return lineas;
}

} // namespace hostlib
