#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What one job of a run did, as it counted it.
struct TrabajoDeCorrida {
    QString interruptor; // "/c", "/v", "/p"; empty for the jobs only the window runs
    QString nombre;      // the job's caption, "Grabar ventas"
    // "terminado" (ran to its end), "error", "sin conexión" (a database did not open: the job did
    // nothing) or "rechazado" (another run held the lock: not started).
    QString resultado;
    qint64 leidos = 0;
    qint64 guardados = 0;  // inserted, stored or uploaded on the other side
    qint64 existentes = 0; // the other side already had them
    qint64 omitidos = 0;   // skipped, waiting for a later run
    qint64 descartados = 0; // skipped for good: no platform movement, never read again
    QString motivo;        // the log's line that says why it did not end, if it did not

    bool termino() const { return resultado == QStringLiteral("terminado"); }
};

// One run of the program, as the record keeps it.
struct CorridaDelRegistro {
    QString version;       // "LealtadQuirolan 3.0.5"
    QDateTime inicio, fin; // UTC
    QString modo;          // "sin ventana", "con ventana"
    QString interruptores; // "/c /v /p", or "ninguno"
    int estado = -1;       // the exit status
    qint64 filasEnEspera = 0;
    QString motivo; // the first log line that says why the run did not end as asked
    struct Base {
        QString base, servidor; // never an account or a password
    } local, remota;
    QList<TrabajoDeCorrida> trabajos;

    // The run did its work: every job ended, rows perhaps skipped (0 or 4).
    bool completa() const { return estado == 0 || estado == 4; }
    // Another run held the lock and nothing was done: no failure of the sync.
    bool ocupada() const { return estado == 3; }

    QJsonObject aJson() const;
    static std::optional<CorridaDelRegistro> deJson(const QJsonObject& o);
};

// "LealtadQuirolan.corridas.jsonl" beside the log: one JSON line per run, appended at its end.
// Rotated beside the log: the reader takes the previous file (".1") too.
class RegistroDeCorridas {
public:
    static inline const QString kNombre = QStringLiteral("LealtadQuirolan.corridas.jsonl");

    explicit RegistroDeCorridas(const QString& ruta) : m_ruta(ruta) {}
    QString ruta() const { return m_ruta; }

    // The run's line, whole or not at all; owner-only, never through a link.
    bool agrega(const CorridaDelRegistro& corrida, QString* error) const;

    struct Lectura {
        bool existe = false;                // either file was there
        QString error;                      // it could not be read
        QList<CorridaDelRegistro> corridas; // oldest first
        int ilegibles = 0;                  // lines skipped: cut short by a kill, or not a run's
    };
    Lectura lee() const;

private:
    QString m_ruta;
};
