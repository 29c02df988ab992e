#pragma once
#include <Error.h>

#include <functional>
#include <future>

// A batch stored while the next one is read. The rows come from one server and go to the other
// over two connections, so the read of batch k+1 need not wait for the write of batch k. One task
// at a time: each hand-over first waits for the one before and raises its error, so nothing is
// stored after a failed batch, and the caller moves its marker only after espera(). A simulation
// runs each task in place: its statement checks and counts keep to one thread.
//
// A task may use only its own connection and what no reader touches meanwhile; rows it skips are
// logged through SesionDeTrabajo::omite, which may be called from both sides.
class EnSegundoPlano {
public:
    // siFallaAlCerrar: where the error of a task still running goes when the reader stops first
    // (its own error then leaves the job, and this one must not vanish with it).
    explicit EnSegundoPlano(std::function<void(const hostlib::Error&)> siFallaAlCerrar);
    // Waits for the task: the connections it uses close after it.
    ~EnSegundoPlano();
    EnSegundoPlano(const EnSegundoPlano&) = delete;
    EnSegundoPlano& operator=(const EnSegundoPlano&) = delete;

    // Waits for the task before (raising its error) and starts this one.
    void lanza(std::function<void()> tarea);
    // Waits for the task running, if any; raises its error.
    void espera();

private:
    std::function<void(const hostlib::Error&)> m_siFallaAlCerrar;
    std::future<void> m_tarea;
};
