/*
 * Tests how the sales job turns host tickets into platform log_saldos rows. The parameterized
 * cases fix the rows and texts for each shape of ticket. The reading tests fix which tickets
 * qualify, where the marker ends and what the log counts. The platform cases cover a platform
 * table that refuses a row or compares in another character set. Each test sets the marker, seeds
 * tickets through the fixture, runs the job and reads the platform rows back through remotos; the
 * platform cases run it a second time.
 */
#include "FixtureVentas.h"

namespace {

// One ticket as the SQL values list for the tickets table, with the platform rows expected for it
// in the order remotos returns them.
struct CasoTicket {
    const char* nombre;
    const char* ticket; // tickets values: Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId
    QList<QStringList> esperados; // operacion, puntos, razon, Promocion, Venta, Usuario
};
// Makes gtest print a failing parameter by its case name instead of the struct's raw bytes.
void PrintTo(const CasoTicket& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasTickets : public FixtureVentas, public ::testing::WithParamInterface<CasoTicket> {};

TEST_P(VentasTickets, SubeLosMovimientosDelTicket) {
    const CasoTicket& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    // The doubled quote stores the code as DOBLE'S, so the ConCupon case checks that a quote in
    // the code survives into razon and Promocion.
    bases.ejecuta(host(), QStringLiteral("insert into cupones (Id, Codigo, Descripcion) values (7, 'DOBLE''S', "
                                         "'PUNTOS DOBLES')"));
    ticket(QString::fromUtf8(caso.ticket));

    corre();

    const QList<QStringList> filas = remotos(QStringLiteral("operacion, puntos, razon, Promocion, Venta, Usuario"));
    // Asserting the size first stops the per-row loop from indexing past either list.
    ASSERT_EQ(filas.size(), caso.esperados.size());
    for (qsizetype i = 0; i < filas.size(); ++i)
        EXPECT_EQ(filas[i], caso.esperados[i]) << "fila " << i;
    // Whatever the operation, the row names the customer, the sale and its moment, and is no bonus.
    for (const QStringList& fila : remotos(QStringLiteral("id_cliente, Ticket, Fecha, ifnull(Adicional, 0)")))
        EXPECT_EQ(fila, (QStringList{"15", "101", "2026-12-10 13:45:10", "0"}));
}

// Traced cases: Puntos alone gives one ABONO, PuntosUsados alone gives one CARGO, and both give
// ABONO then CARGO. razon shows the total with thousands separators ("POR $1,234,567.89"), while
// Venta keeps plain two decimals. Coupon 7 matches a row and adds "PROMOCION DOBLE'S". Coupon 99
// has no row, so there is no promotion text. Negative used points (-4) still give a CARGO of
// -4.00.
INSTANTIATE_TEST_SUITE_P(
    Casos, VentasTickets,
    ::testing::Values(CasoTicket{"SoloPuntos",
                                 "101, '2026-12-10', '13:45:10', '15', 1234.5, 'ANA', 12, 0, 0",
                                 {{"ABONO", "12.00", "TICKET 101 POR $1,234.50", "", "1234.50", "ANA"}}},
                      CasoTicket{"SoloPuntosUsados",
                                 "101, '2026-12-10', '13:45:10', '15', 0.5, 'ANA', 0, 30, 0",
                                 {{"CARGO", "30.00", "TICKET 101", "", "0.50", "ANA"}}},
                      CasoTicket{"AmbosAbonoPrimero",
                                 "101, '2026-12-10', '13:45:10', '15', 0.5, 'O''HARA', 3, 40, 0",
                                 {{"ABONO", "3.00", "TICKET 101 POR $0.50", "", "0.50", "O'HARA"},
                                  {"CARGO", "40.00", "TICKET 101", "", "0.50", "O'HARA"}}},
                      CasoTicket{"ConCupon",
                                 "101, '2026-12-10', '13:45:10', '15', 1234567.89, 'ANA', 20, 5, 7",
                                 {{"ABONO", "20.00", "TICKET 101 POR $1,234,567.89 PROMOCION DOBLE'S", "DOBLE'S",
                                   "1234567.89", "ANA"},
                                  {"CARGO", "5.00", "TICKET 101", "", "1234567.89", "ANA"}}},
                      CasoTicket{"CuponSinFila",
                                 "101, '2026-12-10', '13:45:10', '15', 100, 'ANA', 20, 0, 99",
                                 {{"ABONO", "20.00", "TICKET 101 POR $100.00", "", "100.00", "ANA"}}},
                      CasoTicket{"PuntosUsadosNegativosTalCual",
                                 "101, '2026-12-10', '13:45:10', '15', 10, 'ANA', 0, -4, 0",
                                 {{"CARGO", "-4.00", "TICKET 101", "", "10.00", "ANA"}}}),
    [](const ::testing::TestParamInfo<CasoTicket>& info) { return std::string(info.param.nombre); });

class VentasTicketsLectura : public FixtureVentas {};

// The marker is given in "01/dic/2026" form. Ticket 101 has the non-numeric customer '12A': it is
// still read and shown as progress "2 de 2", but it is not written and is counted as omitted. Its
// date, 2026-12-11, still becomes the marker.
TEST_F(VentasTicketsLectura, ClienteNoNumericoSeLeeSeMuestraYMueveElMarcadorSinEscribir) {
    ponMarcador(QStringLiteral("01/dic/2026"));
    ticket(QStringLiteral("100, '2026-12-05', '10:00:00', '15', 50, 'ANA', 5, 0, 0"));
    ticket(QStringLiteral("101, '2026-12-11', '09:00:00', '12A', 80, 'ANA', 8, 0, 0"));

    corre();

    EXPECT_EQ(remotos(QStringLiteral("Ticket")), (QList<QStringList>{{"100"}}));
    EXPECT_TRUE(t.pantalla.progresos.contains(QStringLiteral("2 de 2\r\nTicket: 101")));
    // The skipped ticket was the last one read, and its date is the new marker.
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-11"));
    EXPECT_TRUE(t.log().contains(QStringLiteral("tickets: leídos 2, grabados 1, existentes 0, omitidos 1")))
        << qPrintable(t.log());
}

// Traced: 90 falls the day before the marker and is left out. 91 at midnight of the marker's day
// goes up. 92 has an empty customer and 93 has neither points nor used points, so both are left
// out. 94's customer '016' goes up as 16, as a CARGO only. The marker ends at 94's day.
TEST_F(VentasTicketsLectura, SoloTicketsConPuntosClienteYDesdeElDiaDelMarcador) {
    ponMarcador(QStringLiteral("2026-12-05"));
    ticket(QStringLiteral("90, '2026-12-04', '23:59:59', '15', 10, 'ANA', 5, 0, 0"));  // before the marker
    ticket(QStringLiteral("91, '2026-12-05', '00:00:00', '15', 10, 'ANA', 5, 0, 0"));  // its whole day counts
    ticket(QStringLiteral("92, '2026-12-06', '12:00:00', '', 10, 'ANA', 5, 0, 0"));    // no customer
    ticket(QStringLiteral("93, '2026-12-06', '12:00:00', '15', 10, 'ANA', 0, 0, 0"));  // no points
    ticket(QStringLiteral("94, '2026-12-07', '08:00:00', '016', 10, 'ANA', 0, 2, 0")); // leading zero

    corre();

    EXPECT_EQ(remotos(QStringLiteral("Ticket, id_cliente, operacion")),
              (QList<QStringList>{{"91", "15", "ABONO"}, {"94", "16", "CARGO"}}));
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-07"));
}

// Ticket 101 already has a CARGO row for customer 15, so neither of its rows goes up. The existing
// row for 103 belongs to customer 99, so 15's ticket 103 goes up. Expected rows list the seeded
// rows first, then the new ones in ticket order. That gives 3 read, 2 written and 1 existing.
TEST_F(VentasTicketsLectura, TicketYaEnLaPlataformaNoSeSubeDeNuevo) {
    ponMarcador(QStringLiteral("2026-12-01"));
    // Any row for that customer and ticket counts, whatever its operation.
    bases.ejecuta(plataforma(), QStringLiteral("insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, "
                                               "Ticket) values (15, 'CARGO', 2, '2026-12-10 13:45:10', 'X', '101')"));
    ticket(QStringLiteral("101, '2026-12-10', '13:45:10', '15', 10, 'ANA', 5, 2, 0"));
    ticket(QStringLiteral("102, '2026-12-10', '13:50:00', '16', 10, 'ANA', 5, 0, 0"));
    // The same ticket number for another customer is another sale.
    ticket(QStringLiteral("103, '2026-12-10', '14:00:00', '15', 10, 'ANA', 5, 0, 0"));
    bases.ejecuta(plataforma(), QStringLiteral("insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, "
                                               "Ticket) values (99, 'ABONO', 5, '2026-12-10 14:00:00', 'X', '103')"));

    corre();

    EXPECT_EQ(remotos(QStringLiteral("id_cliente, Ticket, operacion")),
              (QList<QStringList>{
                  {"15", "101", "CARGO"}, {"99", "103", "ABONO"}, {"16", "102", "ABONO"}, {"15", "103", "ABONO"}}));
    EXPECT_TRUE(t.log().contains(QStringLiteral("tickets: leídos 3, grabados 2, existentes 1, omitidos 0")))
        << qPrintable(t.log());
}

// Platforms that differ from the usual one: each run stores what it can, names what the platform
// refuses, moves the marker, and a second run over the same days adds nothing.
struct CasoPlataforma {
    const char* nombre;
    const char* cambio;         // on the platform, before the run
    QList<QStringList> subidos; // Ticket, operacion
    QStringList enLaBitacora;
    // The log line expected after the second run over the same days.
    const char* segundaCorrida;
    const char* marcador; // after the first run: a refused ticket keeps it at its day
};
void PrintTo(const CasoPlataforma& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasEnOtraPlataforma : public FixtureVentas, public ::testing::WithParamInterface<CasoPlataforma> {};

// The four tickets give six rows: 101 gives ABONO and CARGO, 102 gives ABONO, 103 gives ABONO and
// CARGO, and 104 gives only a CARGO, since it has 0 points and 4 used. The second run resets the
// marker to the same start and expects the platform unchanged: every ticket stored the first time
// counts as existing, and a refused one is refused again.
TEST_P(VentasEnOtraPlataforma, GuardaLoQuePuedeUnaSolaVez) {
    const CasoPlataforma& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    bases.ejecuta(plataforma(), QString::fromUtf8(caso.cambio));
    ticket(QStringLiteral("101, '2026-12-10', '10:00:00', '15', 10, 'ANA', 5, 2, 0"));
    ticket(QStringLiteral("102, '2026-12-10', '11:00:00', '16', 10, 'ANA', 5, 0, 0"));
    ticket(QStringLiteral("103, '2026-12-11', '12:00:00', '15', 10, 'ANA', 5, 3, 0"));
    ticket(QStringLiteral("104, '2026-12-12', '13:00:00', '17', 10, 'ANA', 0, 4, 0"));

    corre();

    EXPECT_EQ(remotos(QStringLiteral("Ticket, operacion")), caso.subidos);
    for (const QString& linea : caso.enLaBitacora)
        EXPECT_TRUE(t.log().contains(linea)) << qPrintable(linea) << "\n" << qPrintable(t.log());
    EXPECT_EQ(marcador(), QString::fromUtf8(caso.marcador));

    ponMarcador(QStringLiteral("2026-12-01"));
    corre();
    EXPECT_EQ(remotos(QStringLiteral("Ticket, operacion")), caso.subidos);
    EXPECT_TRUE(t.log().contains(QString::fromUtf8(caso.segundaCorrida))) << qPrintable(t.log());
}

// In UnTicketRechazado, the check constraint refuses both rows of 103 while 101, 102 and 104 go
// up. The marker stops at 103's day, 2026-12-11, although 104 is on 2026-12-12. In TicketEnLatin1,
// all six rows go up, and the second run finds all four tickets existing.
INSTANTIATE_TEST_SUITE_P(
    Casos, VentasEnOtraPlataforma,
    ::testing::Values(
        // One ticket the platform refuses is skipped alone, both of its rows; the rest go up.
        CasoPlataforma{"UnTicketRechazado",
                       "alter table log_saldos add constraint rechaza_103 check (Ticket <> '103')",
                       {{"101", "ABONO"}, {"101", "CARGO"}, {"102", "ABONO"}, {"104", "CARGO"}},
                       {"fila omitida de tickets (Venta 103), campo (la fila): la plataforma no la guardó: ",
                        "tickets: leídos 4, grabados 3, existentes 0, omitidos 1"},
                       "tickets: leídos 4, grabados 0, existentes 3, omitidos 1", "2026-12-11"},
        // Tickets compared in the column's own character set and collation, not the session's.
        CasoPlataforma{"TicketEnLatin1",
                       "alter table log_saldos modify Ticket varchar(20) character set latin1 collate "
                       "latin1_general_ci null",
                       {{"101", "ABONO"},
                        {"101", "CARGO"},
                        {"102", "ABONO"},
                        {"103", "ABONO"},
                        {"103", "CARGO"},
                        {"104", "CARGO"}},
                       {"tickets: leídos 4, grabados 4, existentes 0, omitidos 0"},
                       "tickets: leídos 4, grabados 0, existentes 4, omitidos 0", "2026-12-12"}),
    [](const ::testing::TestParamInfo<CasoPlataforma>& info) { return std::string(info.param.nombre); });

} // namespace
