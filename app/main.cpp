#include "CorridaSinVentana.h"
#include "LineaDeComandos.h"
#include "frmPrincipal.h"
#include "modComun.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

bool hayPantalla() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    return false;
}

void escribe(FILE* salida, const QString& texto) {
    std::fputs(texto.toLocal8Bit().constData(), salida);
    if (!texto.endsWith(QLatin1Char('\n')))
        std::fputc('\n', salida);
}

QString lineaDeComandos(const QStringList& argumentos) {
    return argumentos.mid(1).join(QLatin1Char(' '));
}

int conVentana(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString linea = lineaDeComandos(app.arguments());
    modComun comun(modComun::carpetaDelPrograma());
    // A scheduler reads standard error; a person reads the window.
    comun.bitacora().ponEco(!LineaDeComandos::interruptores(linea).isEmpty());
    comun.registraInicio(QStringLiteral("con ventana"), linea);
    int codigo = 1;
    {
        frmPrincipal ventana(comun, linea);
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

int sinVentana(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString linea = lineaDeComandos(app.arguments());
    if (LineaDeComandos::interruptores(linea).isEmpty()) {
        escribe(stderr, QStringLiteral("LealtadQuirolan: no hay pantalla; la ventana necesita una (DISPLAY o "
                                       "WAYLAND_DISPLAY). Sin pantalla indique al menos un interruptor: /c, /v o /p "
                                       "(vea --help)."));
        return 2;
    }
    modComun comun(modComun::carpetaDelPrograma());
    comun.bitacora().ponEco(true);
    comun.registraInicio(QStringLiteral("sin ventana"), linea);
    int codigo = 1;
    {
        CorridaSinVentana corrida(comun, linea);
        codigo = corrida.ejecuta();
    }
    comun.registraFin(codigo);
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
    return hayPantalla() ? conVentana(argc, argv) : sinVentana(argc, argv);
}
