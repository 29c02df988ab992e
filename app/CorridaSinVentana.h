#pragma once
#include "Corredores.h"
#include "PantallaSinVentana.h"
#include "modComun.h"

// An unattended run without a display: the same start-up as the window, then the command line's
// switches in their fixed order. Its result is the exit status: 0 when every requested job ran to
// its end, 1 after an error, a failed host check or a database that did not open, 3
// (modComun::kEstadoOcupado) when another instance of the installation was running a job and
// nothing was done (a refusal after one of its jobs ran ends with 1: the run did not finish).
class CorridaSinVentana {
public:
    CorridaSinVentana(modComun& comun, const QString& lineaDeComandos);
    ~CorridaSinVentana();

    // Replaceable so that tests see which runner ran.
    Corredores corredores;

    int ejecuta();

private:
    modComun& m_comun;
    QString m_lineaDeComandos;
    PantallaSinVentana m_pantalla;
};
