#pragma once
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <type_traits>

// A job on a thread of its own, so that the window keeps painting, moving and answering while a
// statement waits on a server. Each job opens its own connections inside it, and a connection is
// used only on the thread that opened it.
class HiloDeTrabajo {
public:
    // Runs trabajo on a new thread and keeps this thread's event loop turning until it ends; an
    // exception of the job is thrown again here. The caller's widgets must refuse input meanwhile
    // (disabled), or it would reach them during the job.
    static void corre(const std::function<void()>& trabajo);

    // f on the thread of duena, waiting for its result; straight away when already there. For a
    // job's calls to the window, whose widgets belong to the thread that made them.
    template <class F> static auto enElHiloDe(QObject* duena, F&& f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (QThread::currentThread() == duena->thread())
            return f();
        if constexpr (std::is_void_v<R>) {
            QMetaObject::invokeMethod(duena, std::forward<F>(f), Qt::BlockingQueuedConnection);
        } else {
            R resultado{};
            QMetaObject::invokeMethod(
                duena, [&] { resultado = f(); }, Qt::BlockingQueuedConnection);
            return resultado;
        }
    }
};
