#pragma once
#include <QtGlobal>

// What a job counted, as the record of runs keeps it: the jobs hand these over with their summary
// lines, so that nothing has to be read back out of the lines' wording.
struct CuentasDeTrabajo {
    qint64 leidos = 0;
    qint64 guardados = 0;  // inserted, stored or uploaded on the other side
    qint64 existentes = 0; // the other side already had them

    CuentasDeTrabajo& operator+=(const CuentasDeTrabajo& otras) {
        leidos += otras.leidos;
        guardados += otras.guardados;
        existentes += otras.existentes;
        return *this;
    }
};
