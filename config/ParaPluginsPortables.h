#pragma once
#include "Entorno.h"

#include <QString>

// The settings-file reader and the host installation check that start-up runs before any
// database is touched.
namespace ParaPluginsPortables {

// The key's value; a missing or empty key gets its default written into the file first, so the
// value returned is the stored one. A file that cannot be written gives the default (the run goes
// on with it) and one warning per run: the log always, a message box when a person is there.
QString LeeValorIni(const QString& seccion, const QString& clave, const QString& defecto,
                    const hostlib::LibVXRT& oLibVXRT, const QString& archivo, Entorno& e);

// Checks that the settings file names a host installation folder, completes the host's stored
// MySQL parameters and loads them into oBdDLocal. False (after telling the person and offering to
// open the settings file) when the folder is not an installation: start-up stops there.
bool VerificaRutaMC(Entorno& e);

// The message shown when the folder is not an installation.
QString MensajeRutaIncorrecta(const QString& archivoIni, const QString& ruta, const QString& motivo = {});

} // namespace ParaPluginsPortables
