#pragma once
#include <Entorno.h>

// Sales upload: bonus points down, point adjustments up, tickets up.
class clsGrabaVentas {
public:
    explicit clsGrabaVentas(Entorno& entorno) : m_e(entorno) {}
    void GrabarVentas();

    // Posts the remote row under the recordset into the host's point statement, once only.
    void GrabaPuntosAdicionales(hostlib::Conexion& cnn, hostlib::Recordset& rs);
    // True when every character is a decimal digit (an empty text too).
    static bool EsNumerico(const QString& texto);

private:
    Entorno& m_e;
};
