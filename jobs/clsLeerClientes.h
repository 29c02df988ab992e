#pragma once
#include <Entorno.h>

#include <QHash>
#include <QList>
#include <QStringList>

#include <atomic>
#include <optional>

#include <FilaLeida.h>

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
    // The host row of a remote customer, in the order of the columns it is stored with.
    QList<hostlib::Valor> filaDelCliente(const hostlib::FilaLeida& remoto, const QString& clave);
    // A batch's customers to store: distinct keys the host had not, with their rows, and how many
    // of its rows were left out for a key the host has or the batch repeats.
    struct Nuevos {
        QStringList claves;
        QList<QList<hostlib::Valor>> filas;
        qint32 repetidas = 0;
    };
    Nuevos nuevos(const QStringList& claves, const QList<hostlib::FilaLeida>& leidas,
                  const QHash<QString, hostlib::Valor>& enHost);
    // Stores them where the host still lacks them; counts each row once. menorOmitido: the
    // smallest id of a customer the host refused, so far.
    void guardaClientes(SesionDeTrabajo& s, const Nuevos& lote, qint32& insertados, qint32& existentes,
                        std::optional<qint32>& menorOmitido);
    // The batch's keys the host has a customer for, with that customer's ClaveAdicional.
    QHash<QString, hostlib::Valor> buscaEnHost(SesionDeTrabajo& s, const QStringList& claves);

    Entorno& m_e;
    // Whether the next batch looks its keys up first: only while the host had some of the keys
    // of the batch before. A run of new customers then costs no lookup per batch, and one that
    // reads again customers the host has moves only their keys. Set by the batch being stored,
    // read by the reader.
    std::atomic<bool> m_buscaEnHost = true;
};
