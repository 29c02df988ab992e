// The restaurant keeps selling while "Grabar ventas" runs: another connection adds tickets,
// statement rows and platform bonuses in the middle of each phase. Nothing the job did may land on
// the wrong customer, and what was added meanwhile must reach the other side on the next run, once.
#include "FixtureVentas.h"

#include <QRegularExpression>

namespace {

enum class Fase { Adicionales, Ajustes, Tickets };

struct Avance {
    Fase fase;
    int fila;
};

// Which phase a progress text belongs to and which row it shows.
Avance avanceDe(const QString& texto) {
    static const QRegularExpression fila(QStringLiteral("(^|\\n)(\\d+) de \\d+\\r\\n"));
    Avance a{Fase::Tickets, fila.match(texto).captured(2).toInt()};
    if (texto.startsWith(QStringLiteral("Leyendo puntos adicionales")))
        a.fase = Fase::Adicionales;
    else if (texto.startsWith(QStringLiteral("Leyendo ajustes de puntos")))
        a.fase = Fase::Ajustes;
    return a;
}

class VentaDuranteSincronizacion : public FixtureVentas {
protected:
    void SetUp() override {
        // Small batches, so that the phases store some rows before and some after the other
        // connection's rows come in.
        t.e.iTamanoLote = 2;
        t.e.dHoy = QDate(2026, 12, 12);
        ponMarcador(QStringLiteral("2026-12-10"));
        cliente(QStringLiteral("15"), QStringLiteral("100"));
        cliente(QStringLiteral("16"), QStringLiteral("0"));
        cliente(QStringLiteral("17"), QStringLiteral("50"));
        movimientoRemoto(QStringLiteral("15, 'ABONO', 10, '2026-12-10 09:00:00', 'BONO A', 1"));
        movimientoRemoto(QStringLiteral("16, 'ABONO', 20, '2026-12-11 09:00:00', 'BONO B', 1"));
        movimientoRemoto(QStringLiteral("15, 'abono', 5, '2026-12-11 10:00:00', 'BONO C', 1"));
        ajuste(QStringLiteral("'17', 'AJUSTE 1', '2026-12-10', '11:00:00', 3, 0, 'CAJERO', 0"));
        ajuste(QStringLiteral("'16', 'AJUSTE 2', '2026-12-11', '11:00:00', 0, 2, 'CAJERO', 0"));
        ajuste(QStringLiteral("'15', 'AJUSTE 3', '2026-12-12', '08:00:00', 1, 0, 'CAJERO', 0"));
        ticket(QStringLiteral("1001, '2026-12-10', '12:00:00', '15', 100, 'CAJERO', 10, 0, 0"));
        ticket(QStringLiteral("1002, '2026-12-11', '12:00:00', '16', 200, 'CAJERO', 20, 0, 0"));
        ticket(QStringLiteral("1003, '2026-12-12', '09:00:00', '17', 300, 'CAJERO', 30, 0, 0"));
        ticket(QStringLiteral("1004, '2026-12-12', '10:00:00', '15', 50, 'CAJERO', 0, 5, 0"));
    }

    // Calls vende once per phase, at the phase's second row, through the test screen.
    void vendeEnCadaFase(const std::function<void(Fase)>& vende) {
        auto yaVendio = std::make_shared<QSet<int>>();
        t.pantalla.alProgresar = [vende, yaVendio](const QString& texto) {
            const Avance a = avanceDe(texto);
            if (a.fila == 2 && !yaVendio->contains(int(a.fase))) {
                yaVendio->insert(int(a.fase));
                vende(a.fase);
            }
        };
    }

    // Every customer's balance is its starting balance plus the statement rows this program
    // posted for it, and nothing else.
    void saldosCuadran(const QMap<QString, double>& iniciales) const {
        for (auto i = iniciales.begin(); i != iniciales.end(); ++i) {
            const double posteado =
                bases
                    .valor(host(), QStringLiteral("select coalesce(sum(Entrada - Salida), 0) from edoctapuntos where "
                                                  "Usuario='PLUGIN' and Clave='%1'")
                                       .arg(i.key()))
                    .toDouble();
            EXPECT_DOUBLE_EQ(saldo(i.key()).toDouble(), i.value() + posteado) << "customer " << i.key().toStdString();
        }
    }

    // Platform rows that are there more than once.
    QList<QStringList> repetidosEnPlataforma() const {
        return bases.filas(plataforma(), QStringLiteral("select id_cliente, Ticket, operacion, razon, count(*) from "
                                                        "log_saldos group by id_cliente, Ticket, operacion, razon, "
                                                        "Fecha having count(*) > 1"));
    }
};

TEST_F(VentaDuranteSincronizacion, LoVendidoDuranteLaCorridaLlegaEnLaSiguienteUnaSolaVez) {
    // The other connection sells today: a ticket, a manual adjustment, and the platform grants a
    // bonus, in the middle of each phase.
    vendeEnCadaFase([this](Fase fase) {
        const int k = int(fase);
        ticket(QStringLiteral("%1, '2026-12-12', '2%2:00:00', '16', 70, 'MESERO', 7, 0, 0").arg(2000 + k).arg(k));
        ajuste(QStringLiteral("'17', 'AJUSTE EN CURSO %1', '2026-12-12', '2%1:00:00', 4, 0, 'MESERO', 0").arg(k));
        movimientoRemoto(QStringLiteral("16, 'ABONO', 11, '2026-12-12 2%1:30:00', 'BONO EN CURSO %1', 1").arg(k));
    });

    corre();

    // Run 1 posted the three bonuses it read, each to its own customer, whatever rows the other
    // connection added to the statement between the job's batches.
    EXPECT_EQ(saldo(QStringLiteral("15")), "115.00");
    EXPECT_EQ(saldo(QStringLiteral("16")), "20.00");
    EXPECT_EQ(saldo(QStringLiteral("17")), "50.00") << "someone else's statement rows were applied";
    saldosCuadran({{"15", 100}, {"16", 0}, {"17", 50}});
    EXPECT_EQ(marcador(), "2026-12-12");

    t.pantalla.alProgresar = nullptr;
    corre();
    corre();

    // The bonuses granted during run 1 came down in run 2, to customer 16 only.
    EXPECT_EQ(saldo(QStringLiteral("15")), "115.00");
    EXPECT_EQ(saldo(QStringLiteral("16")), "53.00");
    EXPECT_EQ(saldo(QStringLiteral("17")), "50.00");
    saldosCuadran({{"15", 100}, {"16", 0}, {"17", 50}});
    EXPECT_EQ(bases.valor(host(), "select count(*) from edoctapuntos where Usuario='PLUGIN'"), "6");

    // Every ticket and adjustment of the host is on the platform, once.
    for (int venta : {1001, 1002, 1003, 1004, 2000, 2001, 2002})
        EXPECT_EQ(bases.valor(plataforma(), QStringLiteral("select count(distinct operacion) = count(*) and count(*) "
                                                           "> 0 from log_saldos where Ticket='%1'")
                                                .arg(venta)),
                  "1")
            << "ticket " << venta;
    EXPECT_EQ(bases.filas(plataforma(), "select razon, id_cliente, operacion, puntos from log_saldos where Usuario in "
                                        "('CAJERO', 'MESERO') and Ticket='' order by razon"),
              (QList<QStringList>{{"AJUSTE 1", "17", "ABONO", "3.00"},
                                  {"AJUSTE 2", "16", "CARGO", "2.00"},
                                  {"AJUSTE 3", "15", "ABONO", "1.00"},
                                  {"AJUSTE EN CURSO 0", "17", "ABONO", "4.00"},
                                  {"AJUSTE EN CURSO 1", "17", "ABONO", "4.00"},
                                  {"AJUSTE EN CURSO 2", "17", "ABONO", "4.00"}}));
    // 6 bonuses of the platform's own, 6 adjustments, 6 ABONO tickets and one CARGO.
    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos")), 19);
    EXPECT_TRUE(repetidosEnPlataforma().isEmpty());
}

// A terminal whose clock runs a year ahead writes one ticket dated next year. The marker must not
// follow it there: the tickets sold today, after that run, still have to go up.
TEST_F(VentaDuranteSincronizacion, UnTicketConFechaFuturaNoLlevaElMarcadorAlFuturo) {
    ticket(QStringLiteral("4000, '2027-12-12', '10:00:00', '16', 70, 'MESERO', 7, 0, 0"));
    corre();
    EXPECT_EQ(marcador(), "2026-12-12");

    ticket(QStringLiteral("4001, '2026-12-12', '23:00:00', '17', 70, 'MESERO', 7, 0, 0"));
    corre();

    EXPECT_EQ(marcador(), "2026-12-12");
    for (const char* venta : {"4000", "4001"})
        EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos where Ticket='%1'").arg(venta)), 1) << venta;
    EXPECT_TRUE(repetidosEnPlataforma().isEmpty());
}

// The marker is the date of the newest ticket read, and the next run starts at that whole day. A
// ticket written meanwhile with that date or a later one is read again; one written with an earlier
// date (a back-dated ticket, or a terminal still on yesterday's business day) is never read again.
// That is the limit of a date marker: the duplicate checks make the overlap safe, nothing finds the
// back-dated ticket.
struct CasoFecha {
    const char* nombre;
    const char* fecha;
    bool llega;
};
void PrintTo(const CasoFecha& caso, std::ostream* os) {
    *os << caso.nombre;
}

class TicketDuranteLaSubida : public VentaDuranteSincronizacion, public ::testing::WithParamInterface<CasoFecha> {};

TEST_P(TicketDuranteLaSubida, LlegaSiSuFechaNoEsAnteriorAlNuevoMarcador) {
    const CasoFecha& caso = GetParam();
    vendeEnCadaFase([&](Fase fase) {
        if (fase == Fase::Tickets)
            ticket(QStringLiteral("3000, '%1', '23:59:59', '16', 70, 'MESERO', 7, 0, 0").arg(caso.fecha));
    });
    corre();
    ASSERT_EQ(marcador(), "2026-12-12");
    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos where Ticket='3000'")), 0) << "read by run 1";

    t.pantalla.alProgresar = nullptr;
    corre();
    corre();

    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos where Ticket='3000'")), caso.llega ? 1 : 0);
    EXPECT_TRUE(repetidosEnPlataforma().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Casos, TicketDuranteLaSubida,
                         ::testing::Values(CasoFecha{"Hoy", "2026-12-12", true},
                                           CasoFecha{"Manana", "2026-12-13", true},
                                           CasoFecha{"ElAnoQueViene", "2027-12-12", true},
                                           CasoFecha{"AyerConElMarcadorYaEnHoy", "2026-12-11", false},
                                           CasoFecha{"AntesDelMarcadorAnterior", "2026-12-01", false}),
                         [](const ::testing::TestParamInfo<CasoFecha>& info) {
                             return std::string(info.param.nombre);
                         });

} // namespace
