/*
 * Only non-Windows systems can refuse; on Windows the answer is always empty.
 */
#include "CuentaDeLaCarpeta.h"

#ifndef _WIN32
#include <QFile>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

QString CuentaDeLaCarpeta::rechazo(const QString& carpeta) {
#ifdef _WIN32
    // Windows gives a new file its folder's access list: another account keeps reaching it.
    Q_UNUSED(carpeta);
    return {};
#else
    struct stat datos {};
    // There is no refusal when the process is not root, when the folder cannot be read with stat,
    // or when root owns it.
    if (::geteuid() != 0 || ::stat(QFile::encodeName(carpeta).constData(), &datos) != 0 || datos.st_uid == 0)
        return {};
    const passwd* cuenta = ::getpwuid(datos.st_uid);
    // An owner id without an account entry is named by its number, such as "1001".
    const QString nombre = cuenta ? QString::fromLocal8Bit(cuenta->pw_name) : QString::number(datos.st_uid);
    return QStringLiteral("LealtadQuirolan: la carpeta de datos %1 es de la cuenta %2; como root, los archivos que "
                          "el programa cree en ella (llave, bitácora) quedarían de root y esa cuenta ya no podría "
                          "leerlos. Córralo con esa cuenta: runuser -u %2 -- LealtadQuirolan ...")
        .arg(carpeta, nombre);
#endif
}
