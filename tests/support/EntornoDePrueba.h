#pragma once
#include "BasesDePrueba.h"
#include "PantallaDePrueba.h"

#include <Entorno.h>

#include <QTemporaryDir>

// A program folder in a temporary directory, the component objects created as at start-up,
// both database objects pointed at the test's databases, a test screen and the log.
class EntornoDePrueba {
public:
    explicit EntornoDePrueba(const BasesDePrueba& bases);

    Entorno e;
    PantallaDePrueba pantalla;
    QTemporaryDir carpeta;
    Bitacora bitacora;
    QString log() const; // the log file's text
};
