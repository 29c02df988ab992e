#include "Movimientos.h"

#include "Conexion.h"

#include <algorithm>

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
    // Ids handed out one after another (what a batch insert usually gets) are named as their
    // range: the same rows, and the server reads a range faster than thousands of single ids.
    QList<qint64> orden = ids;
    std::sort(orden.begin(), orden.end());
    const bool seguidos = std::adjacent_find(orden.cbegin(), orden.cend()) == orden.cend() &&
                          orden.last() - orden.first() == orden.size() - 1;
    QString cuales;
    if (seguidos) {
        cuales = QStringLiteral("Id BETWEEN %1 AND %2").arg(orden.first()).arg(orden.last());
    } else {
        QList<Valor> valores;
        valores.reserve(ids.size());
        for (qint64 id : ids)
            valores << Valor(id);
        cuales = QStringLiteral("Id IN ") + Conexion::lista(valores);
    }
    // The rows are summed per customer first, so a customer with several rows is updated once.
    cnn.Execute(QStringLiteral("UPDATE clientes c JOIN (SELECT Clave, SUM(COALESCE(Entrada, 0) - COALESCE(Salida, 0)) "
                               "AS d FROM edoctapuntos WHERE %1 GROUP BY Clave) e ON e.Clave = c.Clave "
                               "SET c.Puntos = COALESCE(c.Puntos, 0) + e.d")
                    .arg(cuales));
}

} // namespace hostlib
