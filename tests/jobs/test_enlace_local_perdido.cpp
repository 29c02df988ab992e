// The host's link carries the installation's run lock: once the server has dropped it, another
// run may take the lock and work beside this one, so the job writes nothing more on either side.
#include "FixtureVentas.h"

#include <Error.h>

#include <QThread>

namespace {

class EnlaceLocalPerdido : public FixtureVentas {
protected:
    // Every connection of the program to the host database, closed by the server.
    void cortaElHost() {
        for (const QStringList& f :
             bases.filas(host(), QStringLiteral("select ID from information_schema.PROCESSLIST where DB = '%1' and "
                                                "ID <> CONNECTION_ID()")
                                     .arg(host())))
            bases.ejecuta(host(), QStringLiteral("KILL %1").arg(f.first()));
        // The server's word reaches the program's socket a moment later.
        QThread::msleep(300);
    }
};

TEST_F(EnlaceLocalPerdido, TrasLeerLosTicketsNoSubeNada) {
    ponMarcador(QStringLiteral("2026-12-01"));
    cliente(QStringLiteral("15"));
    ticket(QStringLiteral("101, '2026-12-02', '10:00:00', '15', 10, 'ANA', 5, 0, 0"));
    ticket(QStringLiteral("102, '2026-12-03', '10:00:00', '15', 10, 'ANA', 5, 0, 0"));
    // The last ticket shown: the job has every ticket in hand and is about to send them.
    t.pantalla.alProgresar = [&](const QString& texto) {
        if (texto.endsWith(QStringLiteral("Ticket: 102")))
            cortaElHost();
    };

    try {
        corre();
        ADD_FAILURE() << "the job went on without its host link";
    } catch (const hostlib::Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("se perdió la conexión con la base de datos local")))
            << qPrintable(e.mensaje());
    }
    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos")), 0);
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-01"));
}

} // namespace
