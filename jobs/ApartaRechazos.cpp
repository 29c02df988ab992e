/*
 * Stores a batch by first trying every row in one call. On a server refusal it sends the rowless
 * statement to tell a refused form from refused rows. It then halves the range recursively,
 * setting aside each single row that is still refused. insertaFaltantes fits
 * Conexion::insertaFaltantes into that same store-and-probe pair.
 */
#include "ApartaRechazos.h"

#include <algorithm>

namespace {

QString primeraLinea(const hostlib::Error& e) {
    // Only the first line of the server's message is kept as a row's reason.
    return e.mensaje().section(u'\n', 0, 0);
}

} // namespace

QList<ApartaRechazos::Rechazo> ApartaRechazos::guarda(qsizetype filas, const Guarda& guarda, const PruebaForma& forma) {
    QList<Rechazo> rechazos;
    // An empty batch sends nothing, not even the form probe.
    if (filas == 0)
        return rechazos;
    try {
        guarda(0, filas);
        return rechazos;
    } catch (const hostlib::Error& error) {
        // Any failure other than a server refusal leaves unchanged.
        if (!error.rechazadaPorElServidor())
            throw;
        // The statement without rows tells a refusal of its form (the server's or this program's
        // fault, which skipping rows would hide) from a refusal of some rows.
        try {
            forma();
        } catch (const hostlib::Error& prueba) {
            // A refused probe raises the batch's own error, not the probe's. Any other failure of
            // the probe raises as itself.
            if (prueba.rechazadaPorElServidor())
                throw error;
            throw;
        }
        // Whatever went in before stays: a halve stored is not sent again.
        busca(filas, 0, filas, primeraLinea(error), guarda, rechazos, error);
    }
    return rechazos;
}

QList<ApartaRechazos::Rechazo> ApartaRechazos::insertaFaltantes(hostlib::Conexion& cnn, const QString& tabla,
                                                               const QStringList& columnas, const QString& existe,
                                                               qsizetype filas,
                                                               const std::function<QList<hostlib::Valor>(qsizetype)>& fila,
                                                               qint64& agregadas) {
    return guarda(
        filas,
        [&](qsizetype desde, qsizetype hasta) {
            // Indexes are offset by desde, so row i of the call is batch row desde+i. A call that
            // raises adds nothing to agregadas.
            agregadas += cnn.insertaFaltantes(tabla, columnas, existe, hasta - desde,
                                              [&](qsizetype i, QList<QList<hostlib::Valor>>& grupo) {
                                                  grupo.append(fila(desde + i));
                                              });
        },
        [&] { cnn.insertaFaltantes(tabla, columnas, existe, {}); });
}

void ApartaRechazos::busca(qsizetype total, qsizetype desde, qsizetype hasta, const QString& motivo,
                           const Guarda& guarda, QList<Rechazo>& rechazos, const hostlib::Error& original) {
    if (hasta - desde == 1) {
        rechazos.append({desde, motivo});
        // For a batch of 5000 the limit is max(10, 50) = 50, so the 51st refused row raises the
        // original error.
        if (rechazos.size() > std::max(kSueltos, total / 100))
            throw original;
        return;
    }
    // A range [0,5) splits into [0,2) and [2,5).
    const qsizetype mitad = desde + (hasta - desde) / 2;
    // The lower half goes first, so rechazos keep the batch's order.
    for (const auto& [a, b] : {std::pair{desde, mitad}, std::pair{mitad, hasta}}) {
        try {
            guarda(a, b);
        } catch (const hostlib::Error& e) {
            if (!e.rechazadaPorElServidor())
                throw;
            busca(total, a, b, primeraLinea(e), guarda, rechazos, original);
        }
    }
}
