#pragma once
#include <Entorno.h>

#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace hostlib {
class Recordset;
}
class SesionDeTrabajo;

// Customer import from the platform, and card-number reconciliation. Both read the platform's
// customers in one query and settle them against the host a batch (Entorno::iTamanoLote) at a
// time, so that the round trips do not grow with the rows.
class clsLeerClientes {
public:
    explicit clsLeerClientes(Entorno& entorno) : m_e(entorno) {}
    void LeerClientes();
    void ActualizarTarjetas();

private:
    // The host row of the remote customer at the recordset's current row, in the order of the
    // columns it is stored with.
    QList<hostlib::Valor> filaDelCliente(hostlib::Recordset& remoto, const QString& clave);
    // Stores the batch's customers the host does not have yet; counts each row once.
    // menorOmitido: the smallest id of a customer the host refused, so far.
    void guardaClientes(SesionDeTrabajo& s, const QStringList& claves, const QList<QList<hostlib::Valor>>& filas,
                        qint32& insertados, qint32& existentes, std::optional<qint32>& menorOmitido);
    // The batch's keys the host has a customer for, with that customer's ClaveAdicional.
    QHash<QString, hostlib::Valor> buscaEnHost(SesionDeTrabajo& s, const QStringList& claves);

    Entorno& m_e;
    // Whether the next batch looks its keys up first: only while the host had some of the keys
    // of the batch before. A run of new customers then costs no lookup per batch, and one that
    // reads again customers the host has moves only their keys.
    bool m_buscaEnHost = true;
};
