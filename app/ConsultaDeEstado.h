#pragma once
#include <QString>

// "--estado": the verdict on the synchronisation, in Spanish for a person or as JSON for a tool,
// with the exit status a monitoring plugin gives (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN). It reads
// the record of runs and the settings file, and writes nothing: no log line, no database opened.
namespace ConsultaDeEstado {
int ejecuta(const QString& carpeta, bool comoJson);
}
