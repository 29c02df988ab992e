#include "Escritorio.h"

#ifndef Q_OS_WIN
#include <QFile>
#include <QLibrary>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

namespace Escritorio {

#ifdef Q_OS_WIN

// A scheduled task runs on a desktop of its own: the window is always possible.
bool hay() {
    return true;
}

QString queNoResponde() {
    return {};
}

#else

namespace {

// Whether the X server that DISPLAY names takes a connection (and its authorisation); empty when
// it does, otherwise why not. Asked through libxcb, which Qt's own X plugin uses, so that a stale
// DISPLAY is found before Qt aborts on it.
QString xNoResponde(const QString& display) {
    using Conecta = void* (*)(const char*, int*);
    using TieneError = int (*)(void*);
    using Desconecta = void (*)(void*);
    QLibrary xcb(QStringLiteral("xcb"), 1);
    const auto conecta = reinterpret_cast<Conecta>(xcb.resolve("xcb_connect"));
    const auto tieneError = reinterpret_cast<TieneError>(xcb.resolve("xcb_connection_has_error"));
    const auto desconecta = reinterpret_cast<Desconecta>(xcb.resolve("xcb_disconnect"));
    if (!conecta || !tieneError || !desconecta)
        return QStringLiteral("no está la biblioteca libxcb");
    void* conexion = conecta(display.toLocal8Bit().constData(), nullptr);
    const int error = conexion ? tieneError(conexion) : 1;
    if (conexion)
        desconecta(conexion);
    return error == 0 ? QString() : QStringLiteral("el servidor X no acepta la conexión");
}

// Whether the Wayland compositor's socket takes a connection; empty when it does.
QString waylandNoResponde(const QString& nombre) {
    QString ruta = nombre;
    if (!ruta.startsWith(QLatin1Char('/')))
        ruta = qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + nombre;
    const QByteArray bytes = QFile::encodeName(ruta);
    sockaddr_un direccion{};
    direccion.sun_family = AF_UNIX;
    if (bytes.size() >= qsizetype(sizeof direccion.sun_path))
        return QStringLiteral("la ruta de su socket es demasiado larga");
    std::memcpy(direccion.sun_path, bytes.constData(), size_t(bytes.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok ? QString() : QStringLiteral("el compositor no acepta la conexión en %1").arg(ruta);
}

} // namespace

bool hay() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    return false;
}

// Platforms that need no window system (offscreen, vnc, ...) always answer.
QString queNoResponde() {
    const QString plataforma = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(';'), 0, 0).trimmed();
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!plataforma.isEmpty() && !plataforma.startsWith(QStringLiteral("xcb")) &&
        !plataforma.startsWith(QStringLiteral("wayland")))
        return {};
    if (plataforma.startsWith(QStringLiteral("wayland")) || (plataforma.isEmpty() && display.isEmpty())) {
        if (wayland.isEmpty())
            return QStringLiteral("QT_QPA_PLATFORM=%1 sin WAYLAND_DISPLAY").arg(plataforma);
        const QString motivo = waylandNoResponde(wayland);
        return motivo.isEmpty() ? QString() : QStringLiteral("WAYLAND_DISPLAY=%1: %2").arg(wayland, motivo);
    }
    if (display.isEmpty())
        return QStringLiteral("QT_QPA_PLATFORM=%1 sin DISPLAY").arg(plataforma);
    const QString motivo = xNoResponde(display);
    return motivo.isEmpty() ? QString() : QStringLiteral("DISPLAY=%1: %2").arg(display, motivo);
}

#endif

} // namespace Escritorio
