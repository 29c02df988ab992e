#pragma once
#include "Entorno.h"

#include <QString>

// The host installation check that start-up runs before any database is touched.
namespace ParaPluginsPortables {

// Checks that the settings file names a host installation folder, completes the host's stored
// MySQL parameters and loads them into oBdDLocal. False (after telling the person and offering to
// open the settings file) when the folder is not an installation: start-up stops there.
bool VerificaRutaMC(Entorno& e);

// The message shown when the folder is not an installation.
QString MensajeRutaIncorrecta(const QString& archivoIni, const QString& ruta, const QString& motivo = {});

} // namespace ParaPluginsPortables
