#pragma once
#include <Conexion.h>
#include <Error.h>

#include <QList>
#include <QString>

#include <functional>

// Stores a batch of rows and, when the other side refuses some of them, finds which by halving:
// each refused row is set aside with the server's reason and the rest are stored. Used by every
// phase that writes a batch, so that one row the other side will not take (a trigger, a foreign
// key, a value too large for its column) never blocks the sync.
//
// What it does with each kind of failure of the batch's statement:
// - the server refused the rows (Error::rechazadaPorElServidor): halves until each refused row is
//   alone; the rows are the caller's to skip;
// - the statement's form is refused (the statement without rows fails as well), a lost link, a
//   lock wait or a deadlock left after the retries: the original error, nothing set aside;
// - more refused rows than kSueltos or 1% of the batch: the original error. That many point at two
//   databases that do not fit each other, which someone has to mend.
class ApartaRechazos {
public:
    struct Rechazo {
        qsizetype indice;
        QString motivo;
    };
    // Stores rows [desde, hasta) of the batch in one go; raises hostlib::Error as the server does.
    using Guarda = std::function<void(qsizetype desde, qsizetype hasta)>;
    // Sends the batch's statement with no rows, or does nothing when the statement cannot be sent
    // without rows.
    using PruebaForma = std::function<void()>;

    static constexpr qsizetype kSueltos = 10;

    // The refused rows, in the batch's order; empty when all went in.
    static QList<Rechazo> guarda(qsizetype filas, const Guarda& guarda, const PruebaForma& forma);
    // The same for rows [0, filas) stored by Conexion::insertaFaltantes (only those the table lacks,
    // fila(i) giving row i); agregadas grows by the rows the server added.
    static QList<Rechazo> insertaFaltantes(hostlib::Conexion& cnn, const QString& tabla, const QStringList& columnas,
                                           const QString& existe, qsizetype filas,
                                           const std::function<QList<hostlib::Valor>(qsizetype)>& fila,
                                           qint64& agregadas);

private:
    static void busca(qsizetype total, qsizetype desde, qsizetype hasta, const QString& motivo, const Guarda& guarda,
                      QList<Rechazo>& rechazos, const hostlib::Error& original);
};
