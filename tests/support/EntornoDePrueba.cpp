/*
 * Sets up the program's environment for one test in a temporary folder. It creates the component
 * objects, points the local and remote database objects at the test's host and platform databases,
 * and wires the screen, log, settings and key file into Entorno. It makes the folder the current
 * directory and replaces the document opener with one that only records paths. The destructor
 * restores both.
 */
#include "EntornoDePrueba.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

using namespace hostlib;

EntornoDePrueba::EntornoDePrueba(const BasesDePrueba& bases)
    : bitacora(carpeta.path() + QStringLiteral("/LealtadQuirolan.log")), m_directorioAnterior(QDir::currentPath()) {
    if (!carpeta.isValid())
        throw std::runtime_error("cannot create a temporary program folder");
    // The same objects, by the same ProgIDs and in the same order, as the program's start-up.
    e.oLibVXRT = CreaObjeto<LibVXRT>(QStringLiteral("vxmc5.libVXRT"));
    e.oBdDLocal = CreaObjeto<BasesDD>(QStringLiteral("vxmc5.BasesDD"));
    e.oDeAyudaMC = CreaObjeto<DeAyudaMC>(QStringLiteral("vxmc5.DeAyudaMC"));
    e.oDeArchivos = CreaObjeto<DeArchivos>(QStringLiteral("vxmc5.deArchivos"));
    e.oDeEquipo = CreaObjeto<DeEquipo>(QStringLiteral("vxmc5.DeEquipo"));
    e.oDeMonedas = CreaObjeto<DeMonedas>(QStringLiteral("vxmc5.DeMonedas"));
    e.oDelRegistro = CreaObjeto<DelRegistro>(QStringLiteral("vxmc5.DelRegistro"));
    e.oUtilerias = CreaObjeto<Utilerias>(QStringLiteral("vxmc5.Utilerias"));
    e.oBdDRemota = CreaObjeto<BasesDD>(QStringLiteral("vxmc5.BasesDD"));
    // The key file lives in the temporary folder, so no test reads or writes one outside it.
    e.oUtilerias->ponArchivoClave(carpeta.path() + QStringLiteral("/LealtadQuirolan.key"));

    bases.configura(*e.oBdDLocal, bases.host());
    bases.configura(*e.oBdDRemota, bases.plataforma());

    e.carpeta = carpeta.path();
    e.ajustes = ArchivoDeAjustes(carpeta.path() + QStringLiteral("/LealtadQuirolan.ini"));
    e.pantalla = &pantalla;
    e.bitacora = &bitacora;
    QDir::setCurrent(carpeta.path());

    // A test never launches a desktop program.
    DeArchivos::ponAbridor([this](const QString& ruta) { abiertos.append(ruta); });
}

EntornoDePrueba::~EntornoDePrueba() {
    DeArchivos::ponAbridor([](const QString&) {});
    QDir::setCurrent(m_directorioAnterior);
}

QString EntornoDePrueba::log() const {
    QFile f(bitacora.ruta());
    // Returns empty text when the log has not been written yet.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll());
}
