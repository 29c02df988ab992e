#pragma once
#include <QString>

// The jobs' names as the window's buttons show them: the log, the questions' answers and the
// messages name a job as the person knows it.
namespace NombresDeTrabajos {
inline const QString leerClientes = QStringLiteral("Leer clientes");
inline const QString grabarVentas = QStringLiteral("Grabar ventas");
inline const QString leerPromociones = QStringLiteral("Leer promociones");
inline const QString porcentajeDePuntos = QStringLiteral("Porcentaje de puntos para productos");
inline const QString tarjetas = QStringLiteral("Empatar números de tarjetas con clientes");
inline const QString comprobarPuntos = QStringLiteral("Comprobar saldos de puntos");
} // namespace NombresDeTrabajos
