#pragma once
#include <Conexion.h>

// What a batch stores goes in together or not at all: a run stopped half-way would otherwise
// leave a half that the next run takes for the whole (a ticket's "ABONO" without its "CARGO", a
// statement row without its balance adjustment, some of the coupons). Rolled back unless
// confirmed; a failing rollback never hides the error that brought it about.
class Transaccion {
public:
    explicit Transaccion(hostlib::Conexion& cnn) : m_cnn(cnn) { m_cnn.BeginTrans(); }
    ~Transaccion() { deshaz(); }
    Transaccion(const Transaccion&) = delete;
    Transaccion& operator=(const Transaccion&) = delete;

    void confirma() {
        m_cnn.CommitTrans();
        m_abierta = false;
    }
    void deshaz() noexcept {
        if (!m_abierta)
            return;
        m_abierta = false;
        try {
            m_cnn.RollbackTrans();
        } catch (...) {
            // The error that brought us here is the one to report; closing the connection undoes the rest.
        }
    }

private:
    hostlib::Conexion& m_cnn;
    bool m_abierta = true;
};
