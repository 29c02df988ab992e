#pragma once
#include <Entorno.h>

// Customer import from the platform, and card-number reconciliation.
class clsLeerClientes {
public:
    explicit clsLeerClientes(Entorno& entorno) : m_e(entorno) {}
    void LeerClientes();
    void ActualizarTarjetas();

private:
    Entorno& m_e;
};
