#include "HiloDeTrabajo.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
    espera.exec();
    // A quit asked of the whole program ends this loop at once, and makes every later loop return
    // without turning; the job's calls to the window still need events handled until it is over.
    while (!hilo->wait(QDeadlineTimer(10)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (error)
        std::rethrow_exception(error);
}
