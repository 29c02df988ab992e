#pragma once
#include <QFile>
#include <QMutex>
#include <QString>

#include <cstdio>
#include <functional>

// The run log "LealtadQuirolan.log" in the program folder: one timestamped line per event
// (a run's start, each job's start and end with its counts, a database that did not open, an
// error). Readable by its owner only; passwords never reach it.
class Bitacora {
public:
    explicit Bitacora(const QString& ruta = {});
    void registra(const QString& linea);
    // Lines also echoed to standard error (the unattended runs), or to another stream.
    void ponEco(bool eco, FILE* salida = stderr) {
        QMutexLocker cerrado(&m_mutex);
        m_eco = eco;
        m_salida = salida;
    }
    QString ruta() const { return m_ruta; }
    // Why the log file could not be written, the first time it could not; empty while it can. The
    // run's end turns a success into a failure then: a scheduler must learn that nothing was kept.
    QString falla() const { return m_falla; }
    // Told each line once it is written: the tests act at a given moment of a run through it.
    std::function<void(const QString&)> alRegistrar;

private:
    void escribe(const QString& texto);

    QString m_ruta;
    // The window runs its jobs on a thread of their own and logs from its own thread too.
    QMutex m_mutex;
    bool m_eco = false;
    QString m_falla;
    FILE* m_salida = stderr;
};
