/*
 * Holds the parts of ArchivoSeguro shared by every system: the link-refusal message, opening a
 * QFile or appending one line on the descriptor that abreDescriptor returns, and removing old
 * temporary copies. Creating the file, and refusing a link on that path, are left to
 * abreDescriptor. quitaTemporalesViejos relies on esTemporalDe and esEnlace to tell which names
 * beside the file it may remove.
 */
#include "ArchivoSeguro.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <fcntl.h>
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
    // AutoCloseHandle hands fd to archivo, which then closes it. The descriptor is closed here
    // only when that open fails.
    if (archivo.open(fd, modo, QFileDevice::AutoCloseHandle))
        return true;
    if (error)
        *error = archivo.errorString();
    ::close(fd);
    return false;
}

bool ArchivoSeguro::agregaLinea(const QString& ruta, const QByteArray& linea, QString* error) {
    const int fd = abreDescriptor(ruta, true, error);
    if (fd < 0)
        return false;
#ifdef Q_OS_WIN
    // Text mode would write "\r\n" in pieces.
    _setmode(fd, _O_BINARY);
#endif
    QByteArray datos;
    datos.reserve(linea.size() + 2);
    {
        // The file is opened a second time under its name, apart from fd, to see whether its last
        // byte is '\n'. An empty file, or one that cannot be opened, gets no extra line break.
        QFile leido(ruta);
        if (leido.open(QIODevice::ReadOnly) && leido.size() > 0 && leido.seek(leido.size() - 1) &&
            leido.read(1) != "\n")
            datos.append('\n');
    }
    datos.append(linea).append('\n');
    qint64 escrito = 0;
    // Writes until every byte is out: a short write carries on from escrito, and a result of 0 or
    // less fails with errno's text.
    while (escrito < datos.size()) {
        const auto n = ::write(fd, datos.constData() + escrito, static_cast<unsigned>(datos.size() - escrito));
        if (n <= 0) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return false;
        }
        escrito += n;
    }
    // A failing close is reported as a failure, even after every byte was written.
    if (::close(fd) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QStringList ArchivoSeguro::quitaTemporalesViejos(const QString& ruta, int segundos, QStringList* fallas) {
    const QFileInfo propio(ruta);
    const QDir carpeta = propio.absoluteDir();
    const QDateTime ahora = QDateTime::currentDateTime();
    QStringList quitados;
    const QFileInfoList candidatos =
        carpeta.entryInfoList({propio.fileName() + QStringLiteral(".*")},
                              QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : candidatos) {
        // The name pattern also matches other files beside ruta, so esTemporalDe narrows the list.
        // Links are skipped by the filter and again by two checks on each entry.
        if (!esTemporalDe(ruta, info.fileName()) || info.isSymLink() || esEnlace(info.absoluteFilePath()))
            continue;
        // A copy modified within the last segundos seconds is kept. With segundos at 60, a copy
        // written 30 seconds ago stays.
        if (info.lastModified().secsTo(ahora) <= segundos)
            continue; // may be a rewrite under way
        // Removing a name never follows it: had a link been put there meanwhile, the link goes.
        QFile archivo(info.absoluteFilePath());
        if (archivo.remove())
            quitados << info.absoluteFilePath();
        else if (fallas)
            *fallas << QStringLiteral("%1: %2").arg(info.absoluteFilePath(), archivo.errorString());
    }
    return quitados;
}

} // namespace hostlib
