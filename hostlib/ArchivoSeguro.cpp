#include "ArchivoSeguro.h"

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace hostlib {

QString ArchivoSeguro::mensajeEnlace(const QString& ruta) {
    return QStringLiteral("%1 es un enlace simbólico. LealtadQuirolan no escribe a través de enlaces: ponga en su "
                          "lugar el archivo mismo.")
        .arg(ruta);
}

bool ArchivoSeguro::abreSoloDelDueno(QFile& archivo, const QString& ruta, bool agrega, QString* error) {
    const int fd = abreDescriptor(ruta, agrega, error);
    if (fd < 0)
        return false;
    const QIODevice::OpenMode modo =
        agrega ? QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text : QIODevice::WriteOnly;
    if (archivo.open(fd, modo, QFileDevice::AutoCloseHandle))
        return true;
    if (error)
        *error = archivo.errorString();
    ::close(fd);
    return false;
}

} // namespace hostlib
