#pragma once
#include "LineaDeComandos.h"

#include <QString>

// "--abandona-fila TABLA LLAVE" and "--retoma-fila TABLA LLAVE": an administrator gives up a row
// that every run skips and tries again (a row that can never be stored), so that runs stop ending
// with status 4 for it; or lets it be tried again. Only the settings file and the log are written:
// no database is opened, no lock taken.
class AbandonoDeFila {
public:
    // carpeta: the program folder. 0 when done (or when the row already was given up); 1 when the
    // settings file is missing, cannot be written, or the row to take back was never given up.
    // What happened goes to standard output, a failure to standard error.
    static int ejecuta(const QString& carpeta, const LineaDeComandos::Opciones& o);
};
