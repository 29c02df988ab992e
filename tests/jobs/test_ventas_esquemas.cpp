// Platforms and data the field has that our own schema does not: each case runs the sales upload
// three times over the same days and must end with every movement once, nothing skipped.
#include "FixtureVentas.h"

namespace {

struct CasoEsquema {
    const char* nombre;
    const char* cambio;   // "h:" or "p:" statements, separated by "\n", before the data
    const char* datos;    // the same, the movements
    const char* consulta; // "h:" or "p:": what the runs stored
    const char* esperado;
};
void PrintTo(const CasoEsquema& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasEnOtrosEsquemas : public FixtureVentas, public ::testing::WithParamInterface<CasoEsquema> {
protected:
    void ejecuta(const char* sentencias) {
        for (const QString& s : QString::fromUtf8(sentencias).split(u'\n', Qt::SkipEmptyParts))
            bases.ejecuta(s.startsWith(QStringLiteral("h:")) ? host() : plataforma(), s.mid(2));
    }
};

TEST_P(VentasEnOtrosEsquemas, CadaMovimientoUnaVezEnTresCorridas) {
    const CasoEsquema& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    cliente(QStringLiteral("15"));
    cliente(QStringLiteral("16"));
    ejecuta(caso.cambio);
    ejecuta(caso.datos);

    for (int corrida = 1; corrida <= 3; ++corrida) {
        SCOPED_TRACE(corrida);
        // The marker back at the start each time: the runs read the same days again.
        ponMarcador(QStringLiteral("2026-12-01"));
        corre();
        EXPECT_EQ(t.e.iFilasOmitidas, 0) << qPrintable(t.log());
        EXPECT_EQ(bases.consulta(QString::fromUtf8(caso.consulta)), QString::fromUtf8(caso.esperado));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, VentasEnOtrosEsquemas,
    ::testing::Values(
        // A platform that keeps the day of a movement, not its time.
        CasoEsquema{"FechaSinHoraEnLaPlataforma", "p:alter table log_saldos modify Fecha date null",
                    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "values (501, '2026-12-02', '12:00:00', '15', 10, 'CAJA', 1, 0, 0)\n"
                    "h:insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                    "values ('16', 'AJUSTE', '2026-12-03', '10:00:00', 5, 0, 'ANA', 0)",
                    "p:select id_cliente, Ticket, operacion, Fecha from log_saldos order by id_transaccion",
                    "16||ABONO|2026-12-03\n15|501|ABONO|2026-12-02"},
        // The last second there is: comparing it with "+ 1 second" overflows.
        CasoEsquema{"TicketDelUltimoSegundo", "",
                    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "values (502, '9999-12-31', '23:59:59', '15', 10, 'CAJA', 1, 0, 0)",
                    "p:select Ticket, Fecha from log_saldos", "502|9999-12-31 23:59:59"},
        // Two adjustments of one customer in the same second: told apart by their reasons.
        CasoEsquema{"DosAjustesEnElMismoSegundo", "",
                    "h:insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                    "values ('15', 'CORTESIA', '2026-12-03', '10:00:00', 5, 0, 'ANA', 0), "
                    "('15', 'CORRECCION', '2026-12-03', '10:00:00', 0, 2, 'ANA', 0)",
                    "p:select razon, operacion, puntos from log_saldos order by razon",
                    "CORRECCION|CARGO|2.00\nCORTESIA|ABONO|5.00"},
        // One customer's ticket number again on another day, in a point of sale that numbers its
        // tickets anew (keyed by number and day): two sales, in one batch as in two.
        CasoEsquema{"ElMismoNumeroEnDosDias", "h:alter table tickets drop primary key, add primary key (Venta, Fecha)",
                    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "values (601, '2026-12-02', '10:00:00', '15', 10, 'CAJA', 1, 0, 0), "
                    "(601, '2026-12-03', '10:00:00', '15', 20, 'CAJA', 2, 0, 0)",
                    "p:select Ticket, Fecha, puntos from log_saldos order by Fecha",
                    "601|2026-12-02 10:00:00|1.00\n601|2026-12-03 10:00:00|2.00"},
        // A platform that keeps fractions of a second: what was written to the second is found.
        CasoEsquema{"FraccionesDeSegundo", "p:alter table log_saldos modify Fecha datetime(6) null",
                    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "values (503, '2026-12-02', '12:00:00', '15', 10, 'CAJA', 1, 0, 0)\n"
                    "p:insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket, "
                    "Promocion, Usuario) values (16, 'CARGO', 1, '2026-12-02 09:30:15.250', 'AJUSTE', 0, '', '', '')\n"
                    "h:insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                    "values ('16', 'AJUSTE', '2026-12-02', '09:30:15', 0, 1, 'ANA', 0)",
                    "p:select Ticket, count(*) from log_saldos group by Ticket order by Ticket", "|1\n503|1"},
        // The platform's collation takes "Abono " for "abono": a credit, as its balance counts it.
        CasoEsquema{"AbonoConBlancoAlFinal", "",
                    "p:insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket, "
                    "Promocion, Usuario) values (15, 'Abono ', 7, '2026-12-02 08:00:00', 'BONO', 1, '', '', ''), "
                    "(16, ' abono', 3, '2026-12-02 08:00:00', 'BONO', 1, '', '', '')",
                    "h:select Clave, Entrada, Salida from edoctapuntos order by Clave", "15|7.00|0.00\n16|0.00|3.00"}),
    [](const ::testing::TestParamInfo<CasoEsquema>& info) { return std::string(info.param.nombre); });

} // namespace
