#pragma once
#include <LibVXRT.h>

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

struct Entorno;

// One settings file (this program's LealtadQuirolan.ini, the host's Mesaclara.ini): what the
// program reads from it and writes to it goes through here. During a simulation ("--simular")
// the writes stay in this object's memory and its reads see them, so the start-up runs as it
// would (defaults, enciphering, the host's parameters) and the file keeps every byte.
class ArchivoDeAjustes {
public:
    explicit ArchivoDeAjustes(QString ruta = {});

    const QString& ruta() const { return m_ruta; }

    // Empty when the file, section or key is missing.
    QString lee(const QString& seccion, const QString& clave) const;
    // The section's keys with their values, in the file's order; keys first written in this run
    // come last.
    QList<QPair<QString, QString>> leeSeccion(const QString& seccion) const;
    // The key's value; a missing or empty key gets its default written first, so the value
    // returned is the stored one. A file that cannot be written gives the default (the run goes
    // on with it) and one warning per run: the log always, a message box when a person is there.
    QString valorOPredeterminado(const QString& seccion, const QString& clave, const QString& defecto,
                                 const Entorno& e);

    // All the keys change in one atomic rewrite, or none: false with the cause in ultimoError.
    bool escribe(const QString& seccion, const QList<QPair<QString, QString>>& claves);
    bool escribe(const QString& seccion, const QString& clave, const QString& valor) {
        return escribe(seccion, {{clave, valor}});
    }
    // Removes the key; *habia tells whether it was there. False with the cause in ultimoError.
    bool borra(const QString& seccion, const QString& clave, bool* habia = nullptr);
    QString ultimoError() const { return m_ultimoError; }

    // Why the file cannot be used at all (unreadable, not text); empty when missing or usable.
    QString problema() const { return m_lib.problemaDe(m_ruta); }

private:
    // A key written (or removed, without a value) during a simulation.
    struct EnMemoria {
        QString seccion, clave;
        std::optional<QString> valor;
    };
    const EnMemoria* enMemoria(const QString& seccion, const QString& clave) const;
    void guardaEnMemoria(const QString& seccion, const QString& clave, std::optional<QString> valor);
    void avisaSinEscritura(const Entorno& e);

    QString m_ruta;
    hostlib::LibVXRT m_lib;
    QList<EnMemoria> m_enMemoria;
    QString m_ultimoError;
    bool m_sinEscrituraAvisado = false;
};
