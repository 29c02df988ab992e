#include "EnSegundoPlano.h"

#include <Simulacion.h>

EnSegundoPlano::EnSegundoPlano(std::function<void(const hostlib::Error&)> siFallaAlCerrar)
    : m_siFallaAlCerrar(std::move(siFallaAlCerrar)) {}

EnSegundoPlano::~EnSegundoPlano() {
    if (!m_tarea.valid())
        return;
    try {
        m_tarea.get();
    } catch (const hostlib::Error& error) {
        if (m_siFallaAlCerrar)
            m_siFallaAlCerrar(error);
    } catch (...) {
        // Nothing may leave a destructor; the reader's own error is on its way out.
    }
}

void EnSegundoPlano::lanza(std::function<void()> tarea) {
    espera();
    if (hostlib::Simulacion::activa()) {
        tarea();
        return;
    }
    m_tarea = std::async(std::launch::async, std::move(tarea));
}

void EnSegundoPlano::espera() {
    if (m_tarea.valid())
        m_tarea.get(); // get() leaves it invalid, also when it raises
}
