#pragma once
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace hostlib {

// Writing the program's files without ever following a symbolic link. A scheduled run may be
// root's, and anyone who can write the program folder could otherwise point the settings file,
// the key, the log or the report at any file of the machine and have it rewritten or opened up.
class ArchivoSeguro {
public:
    // True when the path itself is a symbolic link (dangling or not).
    static bool esEnlace(const QString& ruta);
    // The refusal, the same for every file: what it is and what to do.
    static QString mensajeEnlace(const QString& ruta);

    // Replaces the file's contents atomically (a new file beside it, renamed over it): a crash
    // leaves the old contents or the new ones. An existing file keeps its mode and, where the
    // account may give it, its owner and group; a new one gets nuevoModo. A link is refused.
    // False, with the cause in *error, when nothing could be written.
    static bool reemplaza(const QString& ruta, const QByteArray& datos, QFileDevice::Permissions nuevoModo,
                          QString* error);

    // Opens for writing (truncated, or appended to), creating it owner-only; an existing file
    // loses the group's and others' permissions. -1 with the cause in *error, a link included.
    static int abreSoloDelDueno(const QString& ruta, bool agrega, QString* error);

    // Takes the group's and others' permissions away from an existing file, never through a
    // link. False, with the cause in *error, when it could not; true when there was nothing to do.
    static bool restringeAlDueno(const QString& ruta, bool* cambio, QString* error);
};

} // namespace hostlib
