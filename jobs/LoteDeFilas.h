#pragma once
#include <QList>

#include <functional>

// Rows gathered as a job reads them and handed on a batch at a time (Entorno::iTamanoLote rows),
// so that one transaction and a few statements store many rows; termina hands on the last one,
// which may be shorter or empty.
template <class T> class LoteDeFilas {
public:
    using Guarda = std::function<void(const QList<T>&)>;

    LoteDeFilas(qsizetype tamano, Guarda guarda) : m_tamano(tamano), m_guarda(std::move(guarda)) {}

    // Room for a whole batch at once: growing a list copies it, and for a moment both copies live.
    // Worth it only where batches are large and usually full.
    void reserva() { m_filas.reserve(m_tamano); }

    void agrega(T fila) {
        m_filas.append(std::move(fila));
        if (m_filas.size() >= m_tamano)
            termina();
    }
    void termina() {
        m_guarda(m_filas);
        m_filas.clear();
    }

private:
    qsizetype m_tamano;
    Guarda m_guarda;
    QList<T> m_filas;
};
