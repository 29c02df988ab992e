#include "AbandonoDeFila.h"
#include "Consola.h"
#include "ConsultaDeEstado.h"
#include "CorridaSinVentana.h"
#include "CuentaDeLaCarpeta.h"
#include "Escritorio.h"
#include "LineaDeComandos.h"
#include "PruebaDeConexion.h"
#include "frmPrincipal.h"
#include "modComun.h"

#include <DeArchivos.h>
#include <Simulacion.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <cstring>

namespace {

// The data folder of this run, made when the command line names one that is not there yet (owner
// only: it will hold credentials) and crea allows it. Empty, with the reason told, when it cannot
// be used.
QString carpetaDeDatos(const LineaDeComandos::Opciones& o, bool crea = true) {
    const QString carpeta = modComun::carpetaDelPrograma(o.carpeta);
    const QFileInfo info(carpeta);
    if (info.isDir()) {
        const QString rechazo = CuentaDeLaCarpeta::rechazo(carpeta);
        if (rechazo.isEmpty())
            return carpeta;
        Consola::escribe(stderr, rechazo);
        return {};
    }
    if (info.exists()) {
        Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: %1 no es una carpeta.").arg(carpeta));
        return {};
    }
    if (o.carpeta.isEmpty() || !crea) {
        Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: no existe la carpeta de datos %1. Créela para la cuenta que "
                                       "ejecuta el programa, o indique otra con --carpeta.")
                            .arg(carpeta));
        return {};
    }
    if (!QDir().mkpath(carpeta) ||
        !QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: no se pudo crear la carpeta de datos %1.").arg(carpeta));
        return {};
    }
    return carpeta;
}

int conVentana(int argc, char** argv, const LineaDeComandos::Opciones& o) {
    QApplication app(argc, argv);
    // The desktop's own program for the file (the settings file, the report).
    // Asked for by a job on its own thread too; the desktop is reached from the window's thread.
    hostlib::DeArchivos::ponAbridor([](const QString& ruta) {
        QMetaObject::invokeMethod(
            qApp,
            [ruta] {
                if (!QDesktopServices::openUrl(QUrl::fromLocalFile(ruta)))
                    qWarning("No se pudo abrir \"%s\".", qUtf8Printable(ruta));
            },
            Qt::QueuedConnection);
    });
    // Qt's own texts (the context menu of a text box, the standard buttons) in Spanish, as the rest.
    QTranslator deQt;
    if (deQt.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&deQt);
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
    return comun.terminaCorrida(codigo);
}

int sinVentana(int argc, char** argv, const LineaDeComandos::Opciones& o, const QString& pantallaMuda = {}) {
    QCoreApplication app(argc, argv);
    if (LineaDeComandos::interruptores(o.linea).isEmpty()) {
        Consola::escribe(stderr, o.simular ? QStringLiteral("LealtadQuirolan: --simular necesita al menos un interruptor: /c, "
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
    return comun.terminaCorrida(codigo);
}

int probarConexion(int argc, char** argv, const LineaDeComandos::Opciones& o) {
    QCoreApplication app(argc, argv);
    // A test writes nothing: a mistyped folder is named, not made.
    const QString carpeta = carpetaDeDatos(o, false);
    if (carpeta.isEmpty())
        return 1;
    // Nothing is written: not the log, not the settings file, not a marker.
    hostlib::Simulacion::activa(true);
    modComun comun(carpeta);
    PruebaDeConexion prueba(comun);
    const int codigo = prueba.ejecuta();
    for (const QString& linea : prueba.lineas())
        Consola::escribe(stdout, linea);
    return codigo;
}

} // namespace

int main(int argc, char** argv) {
    Consola::prepara();
    // Answered before anything else: no display, no settings file, no database.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            Consola::escribe(stdout, LineaDeComandos::ayuda());
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            Consola::escribe(stdout, LineaDeComandos::version());
            return 0;
        }
    }
    const LineaDeComandos::Opciones o = LineaDeComandos::opciones(Consola::argumentos(argc, argv));
    if (!o.error.isEmpty()) {
        Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: ") + o.error);
        return 2;
    }
    if (o.probarConexion)
        return probarConexion(argc, argv, o);
    if (o.estado) {
        // Only read: no folder made, no log, no database; root may look at the account's folder.
        QCoreApplication app(argc, argv);
        return ConsultaDeEstado::ejecuta(modComun::carpetaDelPrograma(o.carpeta), o.json);
    }
    if (o.fila != LineaDeComandos::Opciones::Fila::Ninguna) {
        QCoreApplication app(argc, argv);
        const QString carpeta = carpetaDeDatos(o);
        return carpeta.isEmpty() ? 1 : AbandonoDeFila::ejecuta(carpeta, o);
    }
    // A simulation answers on standard output and asks nothing: never the window.
    if (o.simular || !Escritorio::hay())
        return sinVentana(argc, argv, o);
    // A scheduler may carry a DISPLAY whose server is long gone: Qt would abort on it.
    const QString muda = Escritorio::queNoResponde();
    if (muda.isEmpty())
        return conVentana(argc, argv, o);
    if (!LineaDeComandos::interruptores(o.linea).isEmpty())
        return sinVentana(argc, argv, o, muda);
    Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: la pantalla no responde (%1), así que la ventana no se puede "
                                   "abrir. Corrija DISPLAY (o quítela), o indique un interruptor (/c, /v o /p) para "
                                   "correr sin ventana (vea --help).")
                        .arg(muda));
    return 1;
}
