#pragma once
#include <Entorno.h>

// Point-balance comparison report, and the product points percentage.
class clsCotejaPuntos {
public:
    explicit clsCotejaPuntos(Entorno& entorno) : m_e(entorno) {}
    void Cotejar();
    void PorcentajeDePuntos();

private:
    Entorno& m_e;
};
