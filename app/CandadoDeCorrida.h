#pragma once
#include <QLockFile>
#include <QString>

// The installation's run lock, "LealtadQuirolan.lock" in the program folder: while one instance of
// the program runs a job, another instance of the same installation (a scheduled run, a person at
// the window) must not start one, or both would insert the same rows. It is held only while jobs
// run, so a window left open does not block the nightly run. A lock whose process has died (same
// machine, by its process id) is taken over; its age never counts, because a job may run for hours,
// except for a file that names no holder at all (kSegundosSinDueno).
// It is one of two guards: every job also holds the host database's lock (BasesDD::cCandado), which
// keeps out runs from other folders and machines, and stands alone where this file cannot be had.
class CandadoDeCorrida {
public:
    explicit CandadoDeCorrida(const QString& carpeta);

    // A lock file whose holder cannot be read (empty: killed between creating it and writing its
    // owner) names no process to judge it by. Older than this it is taken for dead: a live holder
    // writes its owner at once.
    static constexpr int kSegundosSinDueno = 10;

    static QString nombreDeArchivo() { return QStringLiteral("LealtadQuirolan.lock"); }
    QString ruta() const { return m_ruta; }

    enum class Resultado {
        Tomado,     // this instance holds it now
        Ocupado,    // another live instance of this machine holds it
        OtroEquipo, // written by another machine (shared folder): whether that run lives cannot be told
        SinCandado, // the lock file cannot be created (folder not writable, disk full)
        Enlace,     // the lock file is a symbolic link: never followed, never taken over
    };
    Resultado toma();
    void suelta();
    bool tomado() const { return m_tomado; }

    // After Ocupado or OtroEquipo: " (proceso 1234 en el equipo caja1)", or empty when the holder
    // is unknown; after OtroEquipo it also says since when.
    QString quienLoTiene() const { return m_quien; }
    // After SinCandado: why the file could not be created.
    QString motivo() const { return m_motivo; }
    // After Tomado: true when an ownerless lock file (see kSegundosSinDueno) was removed first.
    bool quitoUnoSinDueno() const { return m_quitoSinDueno; }

private:
    bool sinDuenoDesdeHaceRato() const;
    bool esDeEsteEquipo(const QString& equipo) const;
    // The machine's name as QLockFile records it.
    static QString nombreDeEsteEquipo();

    QString m_ruta;
    QLockFile m_archivo;
    bool m_tomado = false;
    bool m_quitoSinDueno = false;
    QString m_quien;
    QString m_motivo;
};
