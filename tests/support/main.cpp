// Only main() may live in this file: a test that defines its own main() must be able to leave it out.
#include "MainDePrueba.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication aplicacion(argc, argv);
    return ejecutaPruebas(argc, argv);
}
