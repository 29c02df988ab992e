#pragma once
#include <MainDePrueba.h>

#include <QApplication>

// How a widget test starts: its own main() calls this, and the linker leaves the support
// library's QCoreApplication main() out.
inline int ejecutaPruebasConVentanas(int argc, char** argv) {
    // Also when ctest lists the tests, which it does without the tests' environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication aplicacion(argc, argv);
    // The windows that the tests close must not end the message boxes of the next test.
    QApplication::setQuitOnLastWindowClosed(false);
    return ejecutaPruebas(argc, argv);
}
