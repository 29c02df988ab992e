#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace hostlib {

class Enlace;

// A run that reads both databases and writes nothing anywhere ("--simular"). Every connection
// works inside one transaction that is rolled back when it closes, so the jobs run their real
// statements, see their own changes and leave no trace; keys are kept in memory here, and the
// settings by the object that reads and writes each settings file. Meanwhile the rows each write
// statement would have changed are counted here, per database, statement and table, with the
// markers that would have moved.
class Simulacion {
public:
    static bool activa();
    static void activa(bool si);

    // Before each statement: whether to run it. A write to a table whose engine keeps no
    // transactions (MyISAM, MEMORY) is not run but kept for the summary as what would be done: the
    // rollback could not undo it. Raises hostlib::Error before a statement that ends the
    // transaction by itself (TRUNCATE, ALTER, DROP, RENAME, CREATE of a lasting table, LOCK
    // TABLES): what follows would depend on it. bd is the statement's own connection.
    static bool revisa(const QString& sql, const QString& base, const Enlace& enlace);
    // After a statement ran: the rows it changed, when it writes.
    static void anota(const QString& base, const QString& sql, qint64 filas);
    static void anotaMarcador(const QString& base, const QString& clave, const QString& antes,
                              const QString& despues);

    // A key that a simulation needed and did not find: made in memory, never written.
    static QByteArray claveEnMemoria(const QString& ruta, int largo);
    static bool hayClaveEnMemoria(const QString& ruta);

    // A marker created at the start-up would go with its connection's rollback before the jobs
    // read it: kept here, it reads as it would after a real start.
    static void iniciaDato(const QString& base, const QString& clave, const QString& valor);
    static std::optional<QString> datoIniciado(const QString& base, const QString& clave);

    // What was counted since the last call, a line per database, table and statement, then the
    // markers; "sin cambios" when nothing would change. Clears the counts.
    static QStringList resumen();

private:
    struct Cuenta {
        QString base, verbo, tabla;
        qint64 filas = 0;
        // Statements not run (a table without transactions), and the first of them.
        qint64 omitidas = 0;
        QString primera;
    };
    static Cuenta& cuentaDe(const QString& base, const QString& verbo, const QString& tabla);
    static QList<Cuenta> s_cuentas;
    static QStringList s_marcadores;
    static QHash<QString, QByteArray> s_claves;
    static QHash<QString, QString> s_datos;
    static bool s_activa;
};

} // namespace hostlib
