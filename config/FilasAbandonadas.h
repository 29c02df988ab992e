#pragma once
#include "Entorno.h"

#include <QDateTime>
#include <QString>

// The rows an administrator gave up: section "Filas abandonadas" of the settings file, one key
// "<tabla> <llave>" per row (the table and key as the log line that skipped it names them), its
// value the time it was given up. A job skips such a row without counting it as waiting.
class FilasAbandonadas {
public:
    static inline const QString seccion = QStringLiteral("Filas abandonadas");

    static QString clave(const QString& tabla, const QString& llave) { return tabla + u' ' + llave; }

    // Fills e.filasAbandonadas from e.ajustes, logging how many there are.
    static void lee(Entorno& e);

    enum class Resultado { Hecho, SinCambio, Error };
    // Records the row as given up at `cuando`. SinCambio when it already was (*desde: since when).
    static Resultado abandona(ArchivoDeAjustes& ajustes, const QString& tabla, const QString& llave,
                              const QDateTime& cuando, QString* desde, QString* error);
    // Lets the row be tried again. SinCambio when it was not given up.
    static Resultado retoma(ArchivoDeAjustes& ajustes, const QString& tabla, const QString& llave, QString* error);
};
