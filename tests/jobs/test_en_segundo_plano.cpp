// Batches stored on a thread of their own while the next is read: they are stored one at a time
// and in order, the reader really goes on meanwhile, a failed batch stops every later one and its
// error comes out where the reader hands on the next, and a reader that stops first still waits for
// the batch being stored and does not lose its error.
#include <EnSegundoPlano.h>
#include <Simulacion.h>

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Reads rows 0..filas-1 in batches of 3, handing each batch to guarda through plano.
void lee(EnSegundoPlano& plano, int filas, const std::function<void(const QList<int>&)>& guarda,
         const std::function<void(int)>& leida = {}) {
    QList<int> lote;
    for (int i = 0; i < filas; ++i) {
        lote << i;
        if (leida)
            leida(i);
        if (lote.size() == 3 || i == filas - 1) {
            plano.lanza([guarda, lote] { guarda(lote); });
            lote.clear();
        }
    }
}

} // namespace

TEST(EnSegundoPlano, LosLotesSeGuardanEnOrdenUnoALaVezMientrasSeLeeElSiguiente) {
    std::mutex candado;
    std::condition_variable aviso;
    QList<QList<int>> lotes;
    std::atomic<int> guardando{0}, leidas{0};
    std::atomic<bool> dosALaVez{false};
    std::thread::id hilo;
    QStringList fallasAlCerrar;
    {
        EnSegundoPlano plano([&](const hostlib::Error& e) { fallasAlCerrar << e.mensaje(); });
        lee(
            plano, 8,
            [&](const QList<int>& filas) {
                if (++guardando > 1)
                    dosALaVez = true;
                hilo = std::this_thread::get_id();
                // The first batch is stored only once the reader has gone on to the next: without
                // the overlap this waits its whole time and the check below fails.
                if (filas.first() == 0) {
                    std::unique_lock<std::mutex> l(candado);
                    aviso.wait_for(l, 5s, [&] { return leidas >= 4; });
                    EXPECT_GE(leidas, 4) << "the next batch was not read while this one was stored";
                }
                std::this_thread::sleep_for(5ms);
                {
                    std::lock_guard<std::mutex> l(candado);
                    lotes << filas;
                }
                --guardando;
            },
            [&](int i) {
                {
                    std::lock_guard<std::mutex> l(candado);
                    leidas = i + 1;
                }
                aviso.notify_all();
            });
        plano.espera();
        // espera returned: everything is stored.
        EXPECT_EQ(lotes, QList<QList<int>>({{0, 1, 2}, {3, 4, 5}, {6, 7}}));
    }
    EXPECT_FALSE(dosALaVez);
    EXPECT_NE(hilo, std::this_thread::get_id());
    EXPECT_TRUE(fallasAlCerrar.isEmpty());
}

// Where the failure of batch "falla" comes out, and what is stored: never a batch after it.
TEST(EnSegundoPlano, UnLoteQueFallaDetieneLosSiguientesYSuErrorSaleAlEntregarOtro) {
    struct Caso {
        const char* nombre;
        int filas;        // rows the reader reads
        int falla;        // index of the batch that fails
        bool lectorFalla; // the reader stops with its own error right after the last row
    } casos[] = {
        {"el primero de tres", 9, 0, false},
        {"el de en medio", 9, 1, false},
        {"el último, al esperar", 9, 2, false},
        {"el segundo de dos, al esperar", 6, 1, false},
        {"el lector falla mientras se guarda", 6, 1, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QList<QList<int>> guardados;
        std::mutex candado;
        QStringList fallasAlCerrar;
        QString error;
        {
            EnSegundoPlano plano([&](const hostlib::Error& e) { fallasAlCerrar << e.mensaje(); });
            try {
                lee(plano, c.filas, [&](const QList<int>& filas) {
                    std::this_thread::sleep_for(20ms);
                    if (filas.first() / 3 == c.falla)
                        throw hostlib::Error(QStringLiteral("lote %1 rechazado").arg(c.falla));
                    std::lock_guard<std::mutex> l(candado);
                    guardados << filas;
                });
                if (c.lectorFalla)
                    throw hostlib::Error(QStringLiteral("lectura cortada"));
                plano.espera();
            } catch (const hostlib::Error& e) {
                error = e.mensaje();
            }
        }
        QList<QList<int>> esperados;
        for (int k = 0; k < c.falla; ++k)
            esperados << QList<int>{3 * k, 3 * k + 1, 3 * k + 2};
        EXPECT_EQ(guardados, esperados);
        if (c.lectorFalla) {
            // The reader's error leaves; the batch's own is not lost for it.
            EXPECT_EQ(error, QStringLiteral("lectura cortada"));
            EXPECT_EQ(fallasAlCerrar, QStringList{QStringLiteral("lote 1 rechazado")});
        } else {
            EXPECT_EQ(error, QStringLiteral("lote %1 rechazado").arg(c.falla));
            EXPECT_TRUE(fallasAlCerrar.isEmpty());
        }
    }
}

// A simulation's statement checks and counts keep to one thread: its batches are stored in place.
TEST(EnSegundoPlano, EnUnaSimulacionCadaLoteSeGuardaEnElHiloQueLee) {
    hostlib::Simulacion::activa(true);
    std::thread::id hilo;
    int lotes = 0;
    {
        EnSegundoPlano plano({});
        lee(plano, 5, [&](const QList<int>&) {
            hilo = std::this_thread::get_id();
            ++lotes;
        });
        plano.espera();
    }
    hostlib::Simulacion::activa(false);
    EXPECT_EQ(lotes, 2);
    EXPECT_EQ(hilo, std::this_thread::get_id());
}
