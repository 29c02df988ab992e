#include "HiloDeTrabajo.h"

#include <QEventLoop>

#include <exception>
#include <memory>

void HiloDeTrabajo::corre(const std::function<void()>& trabajo) {
    std::exception_ptr error;
    std::unique_ptr<QThread> hilo(QThread::create([&] {
        try {
            trabajo();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QEventLoop espera;
    // Queued, so that a job that ends before the loop turns still ends it.
    QObject::connect(hilo.get(), &QThread::finished, &espera, &QEventLoop::quit, Qt::QueuedConnection);
    hilo->start();
    // A quit asked of the whole program also ends this loop; the job's calls to the window still
    // need it turning until the job is over.
    do
        espera.exec();
    while (!hilo->isFinished());
    hilo->wait();
    if (error)
        std::rethrow_exception(error);
}
