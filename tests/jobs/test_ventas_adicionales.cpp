/*
 * Tests the first two phases of "Grabar ventas" through FixtureVentas. In phase 1,
 * additional-point movements from the platform's log_saldos are posted to the host's edoctapuntos
 * as PLUGIN rows and change the customer's balance. In phase 2, host adjustments without a ticket
 * go up to the platform as ABONO or CARGO. Each test sets the date marker and seeds rows with the
 * fixture's helpers. It then runs corre once or twice and checks estado, saldo, remotos, cuenta
 * and the log. The parameterized suites cover how the operation maps to Entrada or Salida, the
 * 70-character cut of the concept and the sign rules for adjustments. The fixed tests cover the
 * marker, duplicates and invalid Claves.
 */
#include "FixtureVentas.h"

namespace {

// Phase 1: the platform's additional points come down into the host's point statement.

struct CasoOperacion {
    const char* nombre;
    const char* operacion;
    QStringList entradaSalida;
    const char* saldo;
};
// Lets gtest print a case by its name in failure messages.
void PrintTo(const CasoOperacion& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasAdicionalesOperacion : public FixtureVentas, public ::testing::WithParamInterface<CasoOperacion> {};

// Only the exact word ABONO, in any letter case, is an Entrada; anything else, even "abonos" or an
// empty operation, is a Salida. Balance 100 plus 10.5 gives 110.50, and 100 minus 10.5 gives
// 89.50.
TEST_P(VentasAdicionalesOperacion, AbonoEnCualquierCasoEsEntradaTodoLoDemasSalida) {
    const CasoOperacion& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    cliente(QStringLiteral("15"), QStringLiteral("100"));
    movimientoRemoto(QStringLiteral("15, '%1', 10.5, '2026-12-10 08:30:05', 'BIENVENIDA', 1").arg(caso.operacion));

    corre();

    EXPECT_EQ(estado(), (QList<QStringList>{{"15", "BIENVENIDA", "2026-12-10", "08:30:05", caso.entradaSalida[0],
                                             caso.entradaSalida[1], "PLUGIN", "0"}}));
    EXPECT_EQ(saldo(QStringLiteral("15")), QString::fromUtf8(caso.saldo));
    // The single row is the platform's own movement; phase 2 must not upload the posted bonus as a
    // new adjustment.
    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos")), 1) << "the bonus went back up";
    EXPECT_TRUE(t.pantalla.progresos.contains(QStringLiteral("Leyendo puntos adicionales\r\n1 de 1\r\nId: 1")));
}

// The names become test-name suffixes through the lambda, so each must be a plain identifier;
// "vacia" stands for the empty operation.
INSTANTIATE_TEST_SUITE_P(Casos, VentasAdicionalesOperacion,
                         ::testing::Values(CasoOperacion{"abono", "abono", {"10.50", "0.00"}, "110.50"},
                                           CasoOperacion{"ABONO", "ABONO", {"10.50", "0.00"}, "110.50"},
                                           CasoOperacion{"AbOnO", "AbOnO", {"10.50", "0.00"}, "110.50"},
                                           CasoOperacion{"cargo", "cargo", {"0.00", "10.50"}, "89.50"},
                                           CasoOperacion{"vacia", "", {"0.00", "10.50"}, "89.50"},
                                           CasoOperacion{"abonos", "abonos", {"0.00", "10.50"}, "89.50"}),
                         [](const ::testing::TestParamInfo<CasoOperacion>& info) {
                             return std::string(info.param.nombre);
                         });

struct CasoRazon {
    const char* nombre;
    QString razon;
    QString concepto;
};
void PrintTo(const CasoRazon& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasAdicionalesRazon : public FixtureVentas, public ::testing::WithParamInterface<CasoRazon> {};

// The concept keeps at most 70 characters; whether cut or not, the bonus must never be sent back
// to the platform as a new movement, neither in the run that posts it nor in the next.
TEST_P(VentasAdicionalesRazon, SeGuardaHasta70CaracteresYNuncaVuelveASubir) {
    const CasoRazon& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    cliente(QStringLiteral("15"), QStringLiteral("0"));
    QString literal = caso.razon;
    // Doubles apostrophes so that concepts such as D'ANIVERSARIO can sit inside the SQL literal.
    literal.replace(u'\'', QStringLiteral("''"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 50, '2026-12-10 08:30:05', '%1', 1").arg(literal));

    corre();
    // The second run must neither post the bonus again nor send the cut concept up as an unknown
    // adjustment.
    corre();

    const QList<QStringList> filas = estado(QStringLiteral("Concepto"));
    ASSERT_EQ(filas.size(), 1);
    EXPECT_EQ(filas[0][0], bases.enHost(caso.concepto));
    EXPECT_EQ(saldo(QStringLiteral("15")), QStringLiteral("50.00"));
    EXPECT_EQ(cuenta(plataforma(), QStringLiteral("log_saldos")), 1);
}

// One character short of the limit. Exacta70 adds '6' and keeps it all, Larga is cut right after
// that '6', and LargaConEmoji keeps the emoji whole as the seventieth character.
const QString k69 = QStringLiteral("PUNTOS DE BIENVENIDA POR SU REGISTRO EN EL PROGRAMA D'LEALTAD, AÑO 20");

INSTANTIATE_TEST_SUITE_P(
    Casos, VentasAdicionalesRazon,
    ::testing::Values(CasoRazon{"Corta", QStringLiteral("BONO D'ANIVERSARIO"), QStringLiteral("BONO D'ANIVERSARIO")},
                      CasoRazon{"Exacta70", k69 + u'6', k69 + u'6'},
                      CasoRazon{"Larga", k69 + QStringLiteral("6 Y DE LA PROMOCION DE NAVIDAD"), k69 + u'6'},
                      // A character outside the BMP at position 70 is one character, not two halves.
                      CasoRazon{"LargaConEmoji", k69 + QStringLiteral("\U0001F381 Y MAS"),
                                k69 + QStringLiteral("\U0001F381")}),
    [](const ::testing::TestParamInfo<CasoRazon>& info) { return std::string(info.param.nombre); });

class VentasAdicionales : public FixtureVentas {};

// With the marker at 2026-12-05, the whole day counts. 23:59:59 of the day before is left out, and
// 00:00:00 of that day is read. A movement not flagged as additional (last value 0) is not read at
// all, as the log shows with "leídos 1".
TEST_F(VentasAdicionales, SoloLosAdicionalesDesdeElMarcador) {
    ponMarcador(QStringLiteral("2026-12-05"));
    cliente(QStringLiteral("15"), QStringLiteral("0"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 1, '2026-12-04 23:59:59', 'ANTES', 1"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 2, '2026-12-05 00:00:00', 'ESE DIA', 1"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 4, '2026-12-06 10:00:00', 'NO ADICIONAL', 0"));

    corre();

    EXPECT_EQ(estado(QStringLiteral("Concepto, Entrada")), (QList<QStringList>{{"ESE DIA", "2.00"}}));
    EXPECT_EQ(saldo(QStringLiteral("15")), QStringLiteral("2.00"));
    EXPECT_TRUE(t.log().contains(QStringLiteral("puntos adicionales: leídos 1, grabados 1, existentes 0")))
        << qPrintable(t.log());
}

// A statement row with the same customer, concept, date and time counts as existing; one second
// later is a new movement. The balance starts at 7, and ajuste inserts without touching it, so
// posting the 3 gives 10.00.
TEST_F(VentasAdicionales, UnMovimientoYaEnElEstadoDeCuentaNoSeRepite) {
    ponMarcador(QStringLiteral("2026-12-01"));
    cliente(QStringLiteral("15"), QStringLiteral("7"));
    ajuste(QStringLiteral("'15', 'BIENVENIDA', '2026-12-10', '08:30:05', 10, 0, 'PLUGIN', 0"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 10, '2026-12-10 08:30:05', 'BIENVENIDA', 1"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 3, '2026-12-10 08:30:06', 'BIENVENIDA', 1"));

    corre();

    EXPECT_EQ(estado(QStringLiteral("Hora, Entrada")),
              (QList<QStringList>{{"08:30:05", "10.00"}, {"08:30:06", "3.00"}}));
    EXPECT_EQ(saldo(QStringLiteral("15")), QStringLiteral("10.00"));
    EXPECT_TRUE(t.log().contains(QStringLiteral("puntos adicionales: leídos 2, grabados 1, existentes 1")))
        << qPrintable(t.log());
    // Both statement rows are the platform's own bonuses, the one posted by this run as well: none
    // goes up as an adjustment, and both count as already there.
    EXPECT_EQ(remotos().size(), 2);
    EXPECT_TRUE(t.log().contains(QStringLiteral("ajustes de puntos: leídos 2, subidos 0, existentes 2")))
        << qPrintable(t.log());
}

// Phase 2: the host's manual adjustments go up to the platform.

struct CasoAjuste {
    const char* nombre;
    const char* entrada;
    const char* salida;
    QStringList esperado; // operacion, puntos
};
void PrintTo(const CasoAjuste& caso, std::ostream* os) {
    *os << caso.nombre;
}

class VentasAjustes : public FixtureVentas, public ::testing::WithParamInterface<CasoAjuste> {};

// A positive Entrada goes up as ABONO with that amount; anything else goes up as CARGO with the
// Salida. So -3/4 gives CARGO 4.00 and 0/0 gives CARGO 0.00. Apostrophes in concept and user reach
// the platform unchanged.
TEST_P(VentasAjustes, SubeComoAbonoSoloConEntradaPositiva) {
    const CasoAjuste& caso = GetParam();
    ponMarcador(QStringLiteral("2026-12-01"));
    ajuste(QStringLiteral("'15', 'AJUSTE D''ENERO', '2026-12-10', '09:05:00', %1, %2, 'O''HARA', 0")
               .arg(caso.entrada, caso.salida));

    corre();

    EXPECT_EQ(remotos(), (QList<QStringList>{{"15", caso.esperado[0], caso.esperado[1], "2026-12-10 09:05:00",
                                              "AJUSTE D'ENERO", "", "", "<NULL>", "O'HARA", "0"}}));
    EXPECT_TRUE(t.pantalla.progresos.contains(QStringLiteral("Leyendo ajustes de puntos\r\n1 de 1\r\nId: 1")));
}

INSTANTIATE_TEST_SUITE_P(Casos, VentasAjustes,
                         ::testing::Values(CasoAjuste{"Entrada", "15", "0", {"ABONO", "15.00"}},
                                           CasoAjuste{"Salida", "0", "8.25", {"CARGO", "8.25"}},
                                           CasoAjuste{"Ceros", "0", "0", {"CARGO", "0.00"}},
                                           CasoAjuste{"EntradaNegativa", "-3", "4", {"CARGO", "4.00"}}),
                         [](const ::testing::TestParamInfo<CasoAjuste>& info) {
                             return std::string(info.param.nombre);
                         });

// ANTES falls before the marker and DE UNA VENTA has ticket 345, so neither is read. YA SUBIDO
// matches a platform row, so it is not sent. The first run uploads NUEVO and CORTESIA. The second
// run therefore reads three and finds all three existing.
TEST_F(VentasAjustes, SoloSinTicketDesdeElMarcadorYUnaSolaVez) {
    ponMarcador(QStringLiteral("2026-12-05"));
    ajuste(QStringLiteral("'15', 'ANTES', '2026-12-04', '10:00:00', 1, 0, 'ANA', 0"));
    ajuste(QStringLiteral("'15', 'DE UNA VENTA', '2026-12-06', '10:00:00', 1, 0, 'ANA', 345"));
    ajuste(QStringLiteral("'15', 'YA SUBIDO', '2026-12-06', '11:00:00', 1, 0, 'ANA', 0"));
    ajuste(QStringLiteral("'15', 'NUEVO', '2026-12-06', '12:00:00', 1, 0, 'ANA', 0"));
    // A host user may well be called PLUGIN: that says nothing about where a movement came from.
    ajuste(QStringLiteral("'16', 'CORTESIA', '2026-12-06', '13:00:00', 5, 0, 'PLUGIN', 0"));
    movimientoRemoto(QStringLiteral("15, 'ABONO', 1, '2026-12-06 11:00:00', 'YA SUBIDO', 0"));

    corre();
    corre();

    EXPECT_EQ(remotos(QStringLiteral("id_cliente, razon, Usuario")),
              (QList<QStringList>{{"15", "YA SUBIDO", ""}, {"15", "NUEVO", "ANA"}, {"16", "CORTESIA", "PLUGIN"}}));
    EXPECT_TRUE(t.log().contains(QStringLiteral("ajustes de puntos: leídos 3, subidos 0, existentes 3, omitidos 0")))
        << qPrintable(t.log());
}

// Each bad Clave is skipped with its own log line, and the good adjustment and the later ticket
// phase still run. The marker moves to 2026-12-10, the date of ticket 101.
TEST_F(VentasAjustes, ClaveQueNoEsNumeroEnteroSeOmiteConSuLineaYElTrabajoSigue) {
    ponMarcador(QStringLiteral("2026-12-01"));
    ajuste(QStringLiteral("'AB-1', 'X', '2026-12-10', '09:00:00', 1, 0, 'ANA', 0"));
    ajuste(QStringLiteral("'', 'X', '2026-12-10', '09:00:00', 1, 0, 'ANA', 0"));
    ajuste(QStringLiteral("'1 OR 1=1', 'X', '2026-12-10', '09:00:00', 1, 0, 'ANA', 0"));
    ajuste(QStringLiteral("'15', 'BUENO', '2026-12-10', '09:00:00', 1, 0, 'ANA', 0"));
    ticket(QStringLiteral("101, '2026-12-10', '13:45:10', '15', 10, 'ANA', 5, 0, 0"));

    corre();

    EXPECT_EQ(remotos(QStringLiteral("razon")), (QList<QStringList>{{"BUENO"}, {"TICKET 101 POR $10.00"}}));
    const QString log = t.log();
    EXPECT_TRUE(
        log.contains(QStringLiteral("fila omitida de edoctapuntos (Id 1), campo Clave: 'AB-1' no es un número entero")))
        << qPrintable(log);
    EXPECT_TRUE(
        log.contains(QStringLiteral("fila omitida de edoctapuntos (Id 2), campo Clave: '' no es un número entero")));
    EXPECT_TRUE(log.contains(QStringLiteral("fila omitida de edoctapuntos (Id 3), campo Clave: '1 OR 1=1'")));
    EXPECT_TRUE(log.contains(QStringLiteral("ajustes de puntos: leídos 4, subidos 1, existentes 0, omitidos 3")));
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-10"));
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    // The end says what was done and that rows were left out, not only that it ended.
    const QString fin = t.pantalla.avisos[0].texto;
    EXPECT_EQ(fin.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
    EXPECT_TRUE(fin.contains(QStringLiteral("\r\nGrabar ventas, ajustes de puntos: leídos 4, subidos 1, existentes 0, "
                                            "omitidos 3\r\n")))
        << qPrintable(fin);
    EXPECT_TRUE(fin.contains(QStringLiteral("Se omitieron 3 filas"))) << qPrintable(fin);
    // Skipped rows turn the final notice into a warning.
    EXPECT_EQ(t.pantalla.avisos[0].icono, Pantalla::Icono::Exclamacion);
}

} // namespace
