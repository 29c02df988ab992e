#pragma once
#include "Objeto.h"

#include <QList>

namespace hostlib {

class Conexion;

// "vxmc5.Movimientos": the host's point movements.
class Movimientos : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.Movimientos"); }

    // Applies statement row id of edoctapuntos to its customer's clientes.Puntos
    // (plus Entrada, minus Salida), in one statement.
    void AjustaSaldoPuntos(qint64 id, Conexion& cnn);
    // The same for many statement rows in one statement: each row of ids applied once (an id
    // given twice counts once); nothing is sent for an empty list.
    void AjustaSaldosPuntos(const QList<qint64>& ids, Conexion& cnn);
};

} // namespace hostlib
