#pragma once
#include <QLockFile>
#include <QString>

// The installation's run lock, "LealtadQuirolan.lock" in the program folder: while one instance of
// the program runs a job, another instance of the same installation (a scheduled run, a person at
// the window) must not start one, or both would insert the same rows. It is held only while jobs
// run, so a window left open does not block the nightly run. A lock whose process has died (same
// machine, by its process id) is taken over; its age never counts, because a job may run for hours.
class CandadoDeCorrida {
public:
    explicit CandadoDeCorrida(const QString& carpeta);

    static QString nombreDeArchivo() { return QStringLiteral("LealtadQuirolan.lock"); }
    QString ruta() const { return m_ruta; }

    enum class Resultado {
        Tomado,     // this instance holds it now
        Ocupado,    // another live instance holds it
        SinCandado, // the lock file cannot be created (folder not writable): nobody can be kept out
    };
    Resultado toma();
    void suelta();
    bool tomado() const { return m_tomado; }

    // After Ocupado: " (proceso 1234 en el equipo caja1)", or empty when the holder is unknown.
    QString quienLoTiene() const { return m_quien; }

private:
    QString m_ruta;
    QLockFile m_archivo;
    bool m_tomado = false;
    QString m_quien;
};
