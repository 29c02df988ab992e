#pragma once
#include "Objeto.h"

namespace hostlib {

class Conexion;

// "vxmc5.Movimientos": the host's point movements.
class Movimientos : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.Movimientos"); }

    // Applies statement row id of edoctapuntos to its customer's clientes.Puntos
    // (plus Entrada, minus Salida), in one statement.
    void AjustaSaldoPuntos(qint64 id, Conexion& cnn);
};

} // namespace hostlib
