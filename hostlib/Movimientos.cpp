#include "Movimientos.h"

#include "Conexion.h"

namespace hostlib {

void Movimientos::AjustaSaldoPuntos(qint64 id, Conexion& cnn) {
    // One statement, so that the balance and the statement row never disagree halfway; a NULL
    // balance counts as no points yet.
    cnn.Execute(QStringLiteral("UPDATE clientes c JOIN edoctapuntos e ON e.Clave = c.Clave "
                               "SET c.Puntos = COALESCE(c.Puntos, 0) + COALESCE(e.Entrada, 0) - COALESCE(e.Salida, 0) "
                               "WHERE e.Id = ?"),
                {Valor(id)});
}

void Movimientos::AjustaSaldosPuntos(const QList<qint64>& ids, Conexion& cnn) {
    if (ids.isEmpty())
        return;
    QList<Valor> valores;
    valores.reserve(ids.size());
    for (qint64 id : ids)
        valores << Valor(id);
    // The rows are summed per customer first, so a customer with several rows is updated once.
    cnn.Execute(QStringLiteral("UPDATE clientes c JOIN (SELECT Clave, SUM(COALESCE(Entrada, 0) - COALESCE(Salida, 0)) "
                               "AS d FROM edoctapuntos WHERE Id IN %1 GROUP BY Clave) e ON e.Clave = c.Clave "
                               "SET c.Puntos = COALESCE(c.Puntos, 0) + e.d")
                    .arg(Conexion::lista(valores)));
}

} // namespace hostlib
