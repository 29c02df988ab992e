#include "CorridaSinVentana.h"
#include "LineaDeComandos.h"
#include "PruebaDeConexion.h"
#include "frmPrincipal.h"
#include "modComun.h"

#include <Simulacion.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QLibrary>
#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool hayPantalla() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    return false;
}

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

// Empty when the display that Qt would use answers; otherwise which one and why it does not.
// Platforms that need no window system (offscreen, vnc, ...) always answer.
QString pantallaQueNoResponde() {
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

void escribe(FILE* salida, const QString& texto) {
    std::fputs(texto.toLocal8Bit().constData(), salida);
    if (!texto.endsWith(QLatin1Char('\n')))
        std::fputc('\n', salida);
}

QStringList argumentos(int argc, char** argv) {
    QStringList lista;
    for (int i = 1; i < argc; ++i)
        lista << QString::fromLocal8Bit(argv[i]);
    return lista;
}

// The data folder of this run, made when the command line names one that is not there yet (owner
// only: it will hold credentials). Empty, with the reason told, when it cannot be used.
QString carpetaDeDatos(const LineaDeComandos::Opciones& o) {
    const QString carpeta = modComun::carpetaDelPrograma(o.carpeta);
    const QFileInfo info(carpeta);
    if (info.isDir())
        return carpeta;
    if (info.exists()) {
        escribe(stderr, QStringLiteral("LealtadQuirolan: %1 no es una carpeta.").arg(carpeta));
        return {};
    }
    if (o.carpeta.isEmpty()) {
        escribe(stderr, QStringLiteral("LealtadQuirolan: no existe la carpeta de datos %1. Créela para la cuenta que "
                                       "ejecuta el programa, o indique otra con --carpeta.")
                            .arg(carpeta));
        return {};
    }
    if (!QDir().mkpath(carpeta) ||
        !QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        escribe(stderr, QStringLiteral("LealtadQuirolan: no se pudo crear la carpeta de datos %1.").arg(carpeta));
        return {};
    }
    return carpeta;
}

int conVentana(int argc, char** argv, const LineaDeComandos::Opciones& o) {
    QApplication app(argc, argv);
    const QString carpeta = carpetaDeDatos(o);
    if (carpeta.isEmpty())
        return 1;
    modComun comun(carpeta);
    // A scheduler reads standard error; a person reads the window.
    comun.bitacora().ponEco(!LineaDeComandos::interruptores(o.linea).isEmpty());
    comun.registraInicio(QStringLiteral("con ventana"), o.linea);
    int codigo = 1;
    {
        frmPrincipal ventana(comun, o.linea);
        if (ventana.Form_Load()) {
            ventana.show();
            // Activation may come late, or never, from some window systems; the first one counts.
            QTimer::singleShot(0, &ventana, &frmPrincipal::Form_Activate);
            app.exec();
        }
        codigo = ventana.codigoSalida();
    }
    comun.registraFin(codigo);
    return codigo;
}

int sinVentana(int argc, char** argv, const LineaDeComandos::Opciones& o, const QString& pantallaMuda = {}) {
    QCoreApplication app(argc, argv);
    if (LineaDeComandos::interruptores(o.linea).isEmpty()) {
        escribe(stderr, o.simular ? QStringLiteral("LealtadQuirolan: --simular necesita al menos un interruptor: /c, "
                                                   "/v o /p (vea --help).")
                                  : QStringLiteral("LealtadQuirolan: no hay pantalla; la ventana necesita una (DISPLAY "
                                                   "o WAYLAND_DISPLAY). Sin pantalla indique al menos un interruptor: "
                                                   "/c, /v o /p (vea --help)."));
        return 2;
    }
    const QString carpeta = carpetaDeDatos(o);
    if (carpeta.isEmpty())
        return 1;
    hostlib::Simulacion::activa(o.simular);
    modComun comun(carpeta);
    comun.registraInicio(o.simular ? QStringLiteral("simulación, no se escribe nada") : QStringLiteral("sin ventana"),
                         o.linea);
    if (!pantallaMuda.isEmpty())
        comun.e().registra(QStringLiteral("La pantalla no responde (%1); se corre sin ventana").arg(pantallaMuda));
    int codigo = 1;
    {
        CorridaSinVentana corrida(comun, o.linea);
        codigo = corrida.ejecuta();
    }
    comun.registraFin(codigo);
    return codigo;
}

int probarConexion(int argc, char** argv, const LineaDeComandos::Opciones& o) {
    QCoreApplication app(argc, argv);
    const QString carpeta = carpetaDeDatos(o);
    if (carpeta.isEmpty())
        return 1;
    // Nothing is written: not the log, not the settings file, not a marker.
    hostlib::Simulacion::activa(true);
    modComun comun(carpeta);
    PruebaDeConexion prueba(comun);
    const int codigo = prueba.ejecuta();
    for (const QString& linea : prueba.lineas())
        escribe(stdout, linea);
    return codigo;
}

} // namespace

int main(int argc, char** argv) {
    // Answered before anything else: no display, no settings file, no database.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            escribe(stdout, LineaDeComandos::ayuda());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            escribe(stdout, LineaDeComandos::version());
            return 0;
        }
    }
    const LineaDeComandos::Opciones o = LineaDeComandos::opciones(argumentos(argc, argv));
    if (!o.error.isEmpty()) {
        escribe(stderr, QStringLiteral("LealtadQuirolan: ") + o.error);
        return 2;
    }
    if (o.probarConexion)
        return probarConexion(argc, argv, o);
    // A simulation answers on standard output and asks nothing: never the window.
    if (o.simular || !hayPantalla())
        return sinVentana(argc, argv, o);
    // A scheduler may carry a DISPLAY whose server is long gone: Qt would abort on it.
    const QString muda = pantallaQueNoResponde();
    if (muda.isEmpty())
        return conVentana(argc, argv, o);
    if (!LineaDeComandos::interruptores(o.linea).isEmpty())
        return sinVentana(argc, argv, o, muda);
    escribe(stderr, QStringLiteral("LealtadQuirolan: la pantalla no responde (%1), así que la ventana no se puede "
                                   "abrir. Corrija DISPLAY (o quítela), o indique un interruptor (/c, /v o /p) para "
                                   "correr sin ventana (vea --help).")
                        .arg(muda));
    return 1;
}
