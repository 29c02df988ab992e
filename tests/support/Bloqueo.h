#pragma once
#include "BasesDePrueba.h"

#include <BasesDD.h>
#include <Conexion.h>
#include <Error.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// Another connection that takes the locks of a statement in a transaction and lets go of them
// after some milliseconds, or when this object ends. The connection lives in a thread of its own:
// the program's statement waits on it. On the test's host database.
class Bloqueo {
public:
    Bloqueo(const BasesDePrueba& bases, const QString& sql, int sueltaTras) {
        std::promise<void> tomado;
        std::future<void> listo = tomado.get_future();
        m_hilo = std::thread([&bases, sql, sueltaTras, this, tomado = std::move(tomado)]() mutable {
            hostlib::BasesDD bdd;
            bases.configura(bdd, bases.host());
            std::unique_ptr<hostlib::Conexion> cnn;
            try {
                if (!bdd.AbrirBdD(cnn, bases.host()))
                    throw hostlib::Error(bdd.ultimoError());
                cnn->BeginTrans();
                cnn->consulta(sql);
                tomado.set_value();
            } catch (...) {
                tomado.set_exception(std::current_exception());
                return;
            }
            std::unique_lock<std::mutex> candado(m_mutex);
            m_cambio.wait_for(candado, std::chrono::milliseconds(sueltaTras), [this] { return m_fin; });
            cnn->RollbackTrans();
            bdd.CierraBdD(cnn);
        });
        listo.get();
    }
    ~Bloqueo() {
        {
            std::lock_guard<std::mutex> candado(m_mutex);
            m_fin = true;
        }
        m_cambio.notify_all();
        m_hilo.join();
    }

private:
    std::thread m_hilo;
    std::mutex m_mutex;
    std::condition_variable m_cambio;
    bool m_fin = false;
};
