#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace hostlib {

// Writing the program's files without ever following a symbolic link. A scheduled run may be
// root's, and anyone who can write the program folder could otherwise point the settings file,
// the key, the log or the report at any file of the machine and have it rewritten or opened up.
// On Windows "owner-only" is an access list that names the running account alone.
class ArchivoSeguro {
    // The open itself, each system's own: a descriptor, or -1 with the cause in *error.
    static int abreDescriptor(const QString& ruta, bool agrega, QString* error);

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

    // Opens `archivo` on the path for writing (truncated, or appended to, as text), creating it
    // owner-only; an existing file loses the group's and others' permissions. False with the
    // cause in *error, a link included.
    static bool abreSoloDelDueno(QFile& archivo, const QString& ruta, bool agrega, QString* error);

    // Appends one line (given without its '\n') to the file, created owner-only, with one write:
    // a process killed meanwhile leaves the line whole or not there. A file that does not end in
    // '\n' (a line cut short by a power loss) first gets one, so the cut line stays a line of its
    // own and never swallows this one. False, with the cause in *error, a link included.
    static bool agregaLinea(const QString& ruta, const QByteArray& linea, QString* error);

    // Takes the group's and others' permissions away from an existing file, never through a
    // link. False, with the cause in *error, when it could not; true when there was nothing to do.
    static bool restringeAlDueno(const QString& ruta, bool* cambio, QString* error);

    // Creates the file with these contents unless it is already there (then true and nothing
    // written): two programs starting at once end up with one and the same file. Whoever may read
    // `modelo` may read it; nobody else may write it. False, with the cause in *error, otherwise.
    static bool creaSiNoExiste(const QString& ruta, const QByteArray& datos, const QString& modelo, QString* error);

    // True when `nombre` (a file name, no folder) is one of the temporary copies that reemplaza
    // and creaSiNoExiste write beside `ruta` before giving it its own name: a process killed in
    // between leaves it there.
    static bool esTemporalDe(const QString& ruta, const QString& nombre);
    // Removes the temporary copies of `ruta` last modified more than `segundos` ago: regular files
    // only, never a link (nor what it points to). The removed ones' paths; each one that could not
    // be removed goes to *fallas with the cause.
    static QStringList quitaTemporalesViejos(const QString& ruta, int segundos, QStringList* fallas);
};

} // namespace hostlib
