#pragma once
#include "BasesDePrueba.h"
#include "PantallaDePrueba.h"

#include <Entorno.h>

#include <QStringList>
#include <QTemporaryDir>

// A program folder in a temporary directory (also the current directory while it lives), the
// component objects created as at start-up, both database objects pointed at the test's
// databases, a test screen and the log. Documents the program would open with their desktop
// program are only recorded in abiertos.
class EntornoDePrueba {
public:
    explicit EntornoDePrueba(const BasesDePrueba& bases);
    ~EntornoDePrueba();
    EntornoDePrueba(const EntornoDePrueba&) = delete;
    EntornoDePrueba& operator=(const EntornoDePrueba&) = delete;

    Entorno e;
    PantallaDePrueba pantalla;
    QTemporaryDir carpeta;
    Bitacora bitacora;
    QStringList abiertos; // paths passed to DeArchivos::AbreDocumento
    QString log() const;  // the log file's text

private:
    QString m_directorioAnterior;
};
