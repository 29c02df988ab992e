#pragma once
#include <NombresDeTrabajos.h>

#include <QString>

// The captions of the main window's buttons; the unattended notice repeats them. They are the
// jobs' own names, which the log uses too.
namespace Captions {
inline const QString cmdLeerCtes = NombresDeTrabajos::leerClientes;
inline const QString cmdGrabarVtas = NombresDeTrabajos::grabarVentas;
inline const QString cmdLeerPromociones = NombresDeTrabajos::leerPromociones;
inline const QString cmdPuntos = NombresDeTrabajos::porcentajeDePuntos;
inline const QString cmdTarjetas = NombresDeTrabajos::tarjetas;
inline const QString cmdComprobarPuntos = NombresDeTrabajos::comprobarPuntos;
} // namespace Captions
