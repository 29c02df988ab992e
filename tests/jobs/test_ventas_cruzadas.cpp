// The upload looks up a batch's customers and its tickets (or moments) as two lists: a row on the
// platform that matches a customer of the batch and a ticket of the batch, but not the same
// movement, must not make a new movement count as already uploaded.
#include "FixtureVentas.h"

namespace {

class VentasCruzadas : public FixtureVentas {
protected:
    void SetUp() override {
        ponMarcador(QStringLiteral("2026-12-01"));
        for (const char* clave : {"20", "21"})
            cliente(QString::fromLatin1(clave));
    }
};

TEST_F(VentasCruzadas, UnTicketDeOtroClienteNoEsElMismoTicket) {
    // On the platform: tickets 900 and 904 of customer 20, ticket 901 of customer 21; 904 went up
    // from this host, with its date and time.
    bases.ejecuta(plataforma(), "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Ticket) values "
                                "(20, 'ABONO', 1, '2026-12-02 10:00:00', 'TICKET 900 POR $1.00', '900'),"
                                "(20, 'ABONO', 8, '2026-12-03 13:00:00', 'TICKET 904 POR $8.00', '904'),"
                                "(21, 'ABONO', 1, '2026-12-02 11:00:00', 'TICKET 901 POR $1.00', '901')");
    // In the host: the numbers 900 and 901 with the customers swapped (new), 902 (new), 904 (already up).
    ticket(QStringLiteral("900, '2026-12-03', '10:00:00', '21', 5, 'CAJA', 5, 0, 0"));
    ticket(QStringLiteral("901, '2026-12-03', '11:00:00', '20', 6, 'CAJA', 6, 0, 0"));
    ticket(QStringLiteral("902, '2026-12-03', '12:00:00', '21', 7, 'CAJA', 7, 0, 0"));
    ticket(QStringLiteral("904, '2026-12-03', '13:00:00', '20', 8, 'CAJA', 8, 0, 0"));

    corre();

    EXPECT_EQ(bases.filas(plataforma(), "select id_cliente, Ticket from log_saldos where Fecha >= '2026-12-03' "
                                        "order by id_cliente, Ticket"),
              (QList<QStringList>{{"20", "901"}, {"20", "904"}, {"21", "900"}, {"21", "902"}}));
    EXPECT_TRUE(t.log().contains(QStringLiteral("tickets: leídos 4, grabados 3, existentes 1"))) << qPrintable(t.log());
}

TEST_F(VentasCruzadas, UnAjusteDeOtroClienteALaMismaHoraNoEsElMismoAjuste) {
    movimientoRemoto(QStringLiteral("20, 'ABONO', 3, '2026-12-02 10:00:00', 'AJUSTE', 0"));
    movimientoRemoto(QStringLiteral("21, 'ABONO', 3, '2026-12-02 11:00:00', 'AJUSTE', 0"));
    ajuste(QStringLiteral("'20', 'AJUSTE', '2026-12-02', '10:00:00', 3, 0, 'GERENTE', 0")); // already up
    ajuste(QStringLiteral("'20', 'AJUSTE', '2026-12-02', '11:00:00', 3, 0, 'GERENTE', 0"));
    ajuste(QStringLiteral("'21', 'AJUSTE', '2026-12-02', '10:00:00', 3, 0, 'GERENTE', 0"));

    corre();

    EXPECT_EQ(bases.filas(plataforma(), "select id_cliente, Fecha from log_saldos order by id_cliente, Fecha"),
              (QList<QStringList>{{"20", "2026-12-02 10:00:00"},
                                  {"20", "2026-12-02 11:00:00"},
                                  {"21", "2026-12-02 10:00:00"},
                                  {"21", "2026-12-02 11:00:00"}}));
    EXPECT_TRUE(t.log().contains(QStringLiteral("ajustes de puntos: leídos 3, subidos 2, existentes 1")))
        << qPrintable(t.log());
}

} // namespace
