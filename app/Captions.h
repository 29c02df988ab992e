#pragma once
#include <QString>

// The captions of the main window's buttons; the unattended notice repeats them.
namespace Captions {
inline const QString cmdLeerCtes = QStringLiteral("Leer clientes");
inline const QString cmdGrabarVtas = QStringLiteral("Grabar ventas");
inline const QString cmdLeerPromociones = QStringLiteral("Leer promociones");
inline const QString cmdPuntos = QStringLiteral("Porcentaje de puntos para productos");
inline const QString cmdTarjetas = QStringLiteral("Empatar números de tarjetas con clientes");
inline const QString cmdComprobarPuntos = QStringLiteral("Comprobar saldos de puntos");
} // namespace Captions
