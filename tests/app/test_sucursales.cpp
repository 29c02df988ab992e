// A chain: two restaurants, each with its own point of sale, its own program folder and its own
// ticket numbers, uploading sales to one platform. The same ticket number for the same customer at
// two branches is two sales; neither may hide the other, whichever goes first or if both go at once.
#include "ProgramaDePrueba.h"

#include <Conexion.h>

#include <QDate>
#include <Administracion.h>

#include <optional>

#include <gtest/gtest.h>

namespace {

// Ticket 1001: both branches earn; 1002: one earns, the other spends; 1003: one sold long before.
struct Venta {
    const char* sucursal;
    int venta, cliente, diasAtras;
    const char* hora;
    int puntos, usados;
};
constexpr Venta kVentas[] = {
    {"A", 1001, 7, 2, "10:00:00", 10, 0}, {"B", 1001, 7, 1, "12:00:00", 20, 0},
    {"A", 1002, 8, 2, "11:00:00", 5, 0},  {"B", 1002, 8, 1, "13:00:00", 0, 3},
    {"A", 1003, 9, 400, "09:00:00", 7, 0}, {"B", 1003, 9, 1, "14:00:00", 9, 0},
};

class SucursalesTest : public ::testing::Test {
protected:
    BasesDePrueba basesA; // branch A's point of sale, and the chain's platform
    BasesDePrueba basesB; // branch B's point of sale (its platform database is not used)
    CarpetaDePrograma a{basesA};
    CarpetaDePrograma b{basesB};

    void SetUp() override {
        b.lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Base de datos"), basesA.plataforma(), b.ini());
        for (const Venta& v : kVentas)
            host(v.sucursal).ejecuta(
                host(v.sucursal).host(),
                QStringLiteral("insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados) "
                               "values (%1, curdate() - interval %2 day, '%3', '%4', 100, 'CAJA', %5, %6)")
                    .arg(v.venta)
                    .arg(v.diasAtras)
                    .arg(QString::fromLatin1(v.hora))
                    .arg(v.cliente)
                    .arg(v.puntos)
                    .arg(v.usados));
        desdeElPrincipio();
    }

    const BasesDePrueba& host(const char* sucursal) const { return *sucursal == 'A' ? basesA : basesB; }

    // Both sales markers before every ticket, so that a run reads them all (again).
    void desdeElPrincipio() {
        for (const BasesDePrueba* bases : {&basesA, &basesB})
            bases->ejecuta(bases->host(),
                           "delete from configura where Dato = 'UFS_Quirolan';"
                           "insert into configura (Dato, Valor, Tipo) values "
                           "('UFS_Quirolan', date_format(curdate() - interval 401 day, '%Y-%m-%d'), 'F')");
    }

    // The platform's movements, one line each, sorted.
    QStringList enPlataforma() const {
        QStringList filas;
        for (const QStringList& f : basesA.filas(basesA.plataforma(),
                                                 "select id_cliente, Ticket, operacion, "
                                                 "date_format(Fecha, '%Y-%m-%d %H:%i:%s'), cast(puntos as signed) from log_saldos"))
            filas << f.join(u'|');
        filas.sort();
        return filas;
    }

    static QString fila(int cliente, int venta, const char* operacion, int diasAtras, const char* hora, int puntos) {
        return QStringLiteral("%1|%2|%3|%4 %5|%6")
            .arg(cliente)
            .arg(venta)
            .arg(QString::fromLatin1(operacion), QDate::currentDate().addDays(-diasAtras).toString(Qt::ISODate),
                 QString::fromLatin1(hora))
            .arg(puntos);
    }

    static QStringList esperadas() {
        QStringList filas;
        for (const Venta& v : kVentas) {
            if (v.puntos)
                filas << fila(v.cliente, v.venta, "ABONO", v.diasAtras, v.hora, v.puntos);
            if (v.usados)
                filas << fila(v.cliente, v.venta, "CARGO", v.diasAtras, v.hora, v.usados);
        }
        filas.sort();
        return filas;
    }

    void subeEnTurno() {
        for (const CarpetaDePrograma* sucursal : {&a, &b}) {
            const Corrida c = sucursal->corre({QStringLiteral("/v")});
            ASSERT_EQ(c.codigo, 0) << c.log.toStdString();
        }
    }

    void subeALaVez() {
        std::unique_ptr<QProcess> pa = a.inicia({QStringLiteral("/v")});
        std::unique_ptr<QProcess> pb = b.inicia({QStringLiteral("/v")});
        for (QProcess* p : {pa.get(), pb.get()}) {
            ASSERT_TRUE(p->waitForFinished(120000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        }
    }
};

TEST_F(SucursalesTest, CadaSucursalSubeSusVentasUnaVezAunqueCompartanNumeroYCliente) {
    subeEnTurno();
    EXPECT_EQ(enPlataforma(), esperadas());

    // A rerun, even one that reads every ticket again with its original date and time, adds nothing.
    subeEnTurno();
    desdeElPrincipio();
    subeEnTurno();
    EXPECT_EQ(enPlataforma(), esperadas());
}

TEST_F(SucursalesTest, DosSucursalesALaVezNoSeTapanNiDuplican) {
    for (int prueba = 1; prueba <= 6; ++prueba) {
        SCOPED_TRACE(prueba);
        basesA.ejecuta(basesA.plataforma(), QStringLiteral("delete from log_saldos"));
        desdeElPrincipio();
        subeALaVez();
        ASSERT_EQ(enPlataforma(), esperadas());
        desdeElPrincipio();
        subeALaVez();
        ASSERT_EQ(enPlataforma(), esperadas());
    }
}

TEST_F(SucursalesTest, UnTicketCuyaFechaSeCambiaDespuesDeSubirVuelveASubirConSuFechaNueva) {
    subeEnTurno();
    // Ticket 1001 of branch A is moved to another day on the point of sale after it went up. The
    // platform cannot tell it from a new sale: it goes up again under its new date and time.
    basesA.ejecuta(basesA.host(), QStringLiteral("update tickets set Fecha = curdate() - interval 1 day where Venta = 1001"));
    desdeElPrincipio();
    subeEnTurno();
    QStringList conLaNueva = esperadas();
    conLaNueva << fila(7, 1001, "ABONO", 1, "10:00:00", 10);
    conLaNueva.sort();
    EXPECT_EQ(enPlataforma(), conLaNueva);
}

TEST_F(SucursalesTest, MientrasOtraSucursalSubeTicketsSeEsperaYSiNoTerminaNoSeSubeNada) {
    // Another branch in the middle of its upload holds the platform's ticket lock.
    std::optional<Administracion> otra(std::in_place, basesA.plataforma());
    {
        hostlib::Resultado q = otra->corre(QStringLiteral("SELECT GET_LOCK('%1', 0)")
                                              .arg(hostlib::Conexion::nombreDeCandado(QStringLiteral("tickets.") +
                                                                                      basesA.plataforma())));
        ASSERT_TRUE(q.next());
        ASSERT_EQ(q.value(0).toInt(), 1);
    }
    a.lib.EscribeIni(CarpetaDePrograma::kConfiguracion, QStringLiteral("Segundos de espera de las bases de datos"),
                     QStringLiteral("2"), a.ini());

    const Corrida c = a.corre({QStringLiteral("/v")});

    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.log.contains(QStringLiteral("otra corrida sube movimientos a la base de datos"))) << c.log.toStdString();
    EXPECT_TRUE(enPlataforma().isEmpty());
    EXPECT_EQ(basesA.valor(basesA.host(), "select Valor from configura where Dato = 'UFS_Quirolan'"),
              QDate::currentDate().addDays(-401).toString(Qt::ISODate));

    // Once the other branch is done, the next run uploads everything.
    otra.reset();
    subeEnTurno();
    EXPECT_EQ(enPlataforma(), esperadas());
}

} // namespace
