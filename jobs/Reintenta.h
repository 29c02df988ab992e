#pragma once
#include <Conexion.h>
#include <Error.h>
#include <Simulacion.h>

// A batch stored in a transaction of its own, sent again whole when the server undid it for a
// deadlock or a lock wait (the point of sale writing the same rows meanwhile): what it stored went
// with the transaction, so sending it again writes it once. A few tries, with a pause; a
// simulation's one transaction cannot be tried again.
template <class Lote>
void reintentaLote(Lote&& lote) {
    for (int intentos = 1;; ++intentos) {
        try {
            lote();
            return;
        } catch (const hostlib::Error& e) {
            if (!e.reintentable() || hostlib::Simulacion::activa() ||
                !hostlib::Conexion::esperaParaReintentar(intentos))
                throw;
        }
    }
}
