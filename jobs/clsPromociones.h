#pragma once
#include <Entorno.h>

// Promotions download: the platform's promotions become the host's coupons.
class clsPromociones {
public:
    explicit clsPromociones(Entorno& entorno) : m_e(entorno) {}
    void LeerPromociones();

private:
    Entorno& m_e;
};
