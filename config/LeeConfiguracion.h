#pragma once
#include "Entorno.h"

#include <QDate>

// Reads the remote platform's connection settings into oBdDRemota (enciphering them in the file
// the first time they are found in plain text) and makes sure the three synchronisation markers
// exist in the host database; the optional encryption keys go to oBdDRemota only, the rows an
// administrator gave up to filasAbandonadas. hoy is the day
// the "UFS_Quirolan" marker counts back from.
void LeeConfiguracion(Entorno& e, const QDate& hoy = QDate::currentDate());

// The remote defaults, written into a settings file that lacks them.
namespace ConexionRemota {
inline const QString seccion = QStringLiteral("Conexión remota");
inline const QString servidorPorDefecto = QStringLiteral("plataforma.quirolan.mx");
// Optional, plain text, never written by the program: "S" refuses an unencrypted link; the CA
// file (absolute, or relative to the settings file's folder) must have signed the server's
// certificate.
inline const QString requiereTLS = QStringLiteral("Requiere TLS");
inline const QString certificadoCA = QStringLiteral("Certificado CA");
} // namespace ConexionRemota

// Optional keys of section "Configuración", never written by the program.
namespace Configuracion {
inline const QString seccion = QStringLiteral("Configuración");
// Read and write timeout of both databases' connections, in seconds (Conexion's default when
// missing; 1 to 3600, anything else is logged and the default used).
inline const QString segundosDeEspera = QStringLiteral("Segundos de espera de las bases de datos");
inline constexpr int segundosDeEsperaMaximo = 3600;
} // namespace Configuracion
