#pragma once
#include <QFile>
#include <QString>

// The run log "LealtadQuirolan.log" in the program folder: one timestamped line per event
// (a run's start, each job's start and end with its counts, a database that did not open, an
// error). Readable by its owner only; passwords never reach it.
class Bitacora {
public:
    explicit Bitacora(const QString& ruta = {});
    void registra(const QString& linea);
    // Lines also echoed to standard error (the unattended runs).
    void ponEco(bool eco) { m_eco = eco; }
    QString ruta() const { return m_ruta; }

private:
    QString m_ruta;
    bool m_eco = false;
};
