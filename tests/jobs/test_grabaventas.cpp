/*
 * Tests for the job that exchanges loyalty points between the host and the platform, with unit
 * checks of the amount formatter and the customer-key parser. Each test seeds both databases with
 * siembra, runs GrabarVentas and inspects the remote log, the host statement, balances, the date
 * marker, and the screen's progress labels and notices. foto snapshots every table the job
 * touches, so two runs can be compared whole. The interruption test first records a clean run's
 * statement counts per side. It then fails each statement in turn and requires a clean rerun to
 * reach that same snapshot.
 */
#include "FixtureVentas.h"

#include <Conexion.h>
#include <Error.h>
#include <FormatoImporte.h>

namespace {

// One of each kind of movement: a bonus to bring down, an adjustment to send up, a ticket with
// points earned and spent, a ticket with a customer key that is no number.
void siembra(const BasesDePrueba& bases) {
    // The ticket marker is stored as text in this day/month-name/year form; after a run with
    // tickets it holds an ISO date instead.
    bases.ejecuta(bases.host(),
                  "replace into configura (Dato, Valor, Tipo, Descripcion) values ('UFS_Quirolan', '01/dic/2026', 'F', "
                  "'Ultima fecha en que subieron ventas, Quirolan')");
    // Customer 15 starts at 100 points, so the 50-point bonus brought down makes the 150 checked
    // later.
    bases.ejecuta(bases.host(),
                  "insert into clientes (Clave, Nombre, Puntos) values ('15', 'ANA', 100), ('16', 'LUIS', 0)");
    // Ticket 501 points at coupon 3, whose code ends up in both the uploaded reason and the
    // Promocion column.
    bases.ejecuta(bases.host(), "insert into cupones (Id, Codigo) values (3, 'NAVIDAD')");
    // Ticket 502's customer 'X16' is not a number, so that ticket is counted as omitted and
    // uploads nothing.
    bases.ejecuta(bases.host(),
                  "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, "
                  "CpnId) values (501, '2026-12-09', '20:15:00', '15', 2500.75, 'CAJA1', 25, 10, 3), "
                  "(502, '2026-12-10', '11:00:00', 'X16', 40, 'CAJA1', 4, 0, 0)");
    // The doubled quote is SQL escaping; the concept reaches the platform as CORRECCION D'SALDO,
    // and its Salida of 6 becomes a CARGO of 6.
    bases.ejecuta(bases.host(),
                  "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                  "values ('16', 'CORRECCION D''SALDO', '2026-12-08', '17:00:00', 0, 6, 'GERENTE', 0)");
    // The reason runs past 70 characters, so the host's copy of it is cut.
    bases.ejecuta(
        bases.plataforma(),
        "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket, Promocion, Usuario) "
        "values (15, 'abono', 50, '2026-12-07 09:00:00', 'BONO DE BIENVENIDA AL PROGRAMA DE LEALTAD QUIROLAN, "
        "SUCURSAL CENTRO, CON VIGENCIA DE UN AÑO', 1, '', '', '')");
}

QList<QStringList> foto(const BasesDePrueba& bases) {
    // ifnull makes a NULL Adicional read as 0, so snapshots compare it as a value.
    QList<QStringList> f =
        bases.filas(bases.plataforma(), "select id_cliente, operacion, puntos, Fecha, razon, Ticket, "
                                        "Promocion, Venta, Usuario, ifnull(Adicional, 0) from log_saldos "
                                        "order by id_cliente, Fecha, operacion, razon");
    f += bases.filas(bases.host(), "select Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket from "
                                   "edoctapuntos order by Clave, Fecha, Hora");
    f += bases.filas(bases.host(), "select Clave, Puntos from clientes order by Clave");
    f += bases.filas(bases.host(), "select Valor from configura where Dato='UFS_Quirolan'");
    return f;
}

void corre(EntornoDePrueba& t) {
    clsGrabaVentas job(t.e);
    job.GrabarVentas();
}

class GrabaVentas : public FixtureVentas {};

TEST_F(GrabaVentas, LasTresFasesEnOrdenYLaSegundaCorridaNoEscribeNada) {
    siembra(bases);

    corre();

    // Ticket 501 yields two rows: an ABONO of the 25 points earned, with the total formatted as
    // $2,500.75, and a CARGO of the 10 used.
    EXPECT_EQ(
        remotos(QStringLiteral("id_cliente, operacion, puntos, razon, Promocion, ifnull(Adicional, 0)")),
        (QList<QStringList>{
            {"15", "abono", "50.00",
             "BONO DE BIENVENIDA AL PROGRAMA DE LEALTAD QUIROLAN, SUCURSAL CENTRO, CON VIGENCIA DE UN AÑO", "", "1"},
            {"16", "CARGO", "6.00", "CORRECCION D'SALDO", "", "0"},
            {"15", "ABONO", "25.00", "TICKET 501 POR $2,500.75 PROMOCION NAVIDAD", "NAVIDAD", "0"},
            {"15", "CARGO", "10.00", "TICKET 501", "", "0"}}));
    // The bonus lands in the host as an Entrada by PLUGIN, its concept cut to its first 70
    // characters.
    EXPECT_EQ(estado(QStringLiteral("Clave, Concepto, Entrada, Usuario")),
              (QList<QStringList>{{"16", "CORRECCION D'SALDO", "0.00", "GERENTE"},
                                  {"15", "BONO DE BIENVENIDA AL PROGRAMA DE LEALTAD QUIROLAN, SUCURSAL CENTRO, C",
                                   "50.00", "PLUGIN"}}));
    // 100 + 50 from the bonus; the ticket's earned and used points leave the balance alone.
    EXPECT_EQ(saldo(QStringLiteral("15")), QStringLiteral("150.00"));
    // The marker takes the date of ticket 502 even though that ticket was omitted.
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-10"));
    // Bonus points first, then adjustments, then tickets; each phase names itself.
    const QStringList progresos = t.pantalla.progresos;
    // Returns the index of the first label with the given prefix, or -1, which fails the ordering
    // check below.
    auto primera = [&](const QString& inicio) {
        for (qsizetype i = 0; i < progresos.size(); ++i)
            if (progresos[i].startsWith(inicio))
                return i;
        return qsizetype(-1);
    };
    const qsizetype adicional = primera(QStringLiteral("Leyendo puntos adicionales\r\n1 de 1\r\nId: 1"));
    const qsizetype ajuste = primera(QStringLiteral("Leyendo ajustes de puntos\r\n1 de 2\r\nId: "));
    // Ticket labels carry no phase heading, so the match is on the counter and ticket number.
    const qsizetype ticket = primera(QStringLiteral("1 de 2\r\nTicket: 501"));
    EXPECT_TRUE(adicional >= 0 && adicional < ajuste && ajuste < ticket) << qPrintable(progresos.join(" | "));
    EXPECT_TRUE(t.pantalla.habilitada);
    EXPECT_FALSE(t.pantalla.progresoVisible);
    EXPECT_FALSE(t.pantalla.espera);

    // The next run reads the whole range again, and every movement finds itself on the other side.
    const QList<QStringList> antes = foto(bases);
    // Rewinding the marker and clearing the counts makes the second run reread every ticket and
    // report only its own work.
    ponMarcador(QStringLiteral("01/dic/2026"));
    t.e.cuentasDelTrabajo = {};
    corre();
    EXPECT_EQ(foto(bases), antes);
    // The three phases' counts together, as the record of runs keeps the job.
    EXPECT_EQ(t.e.cuentasDelTrabajo.leidos, 5);
    EXPECT_EQ(t.e.cuentasDelTrabajo.guardados, 0);
    // 1 bonus + 2 adjustments + ticket 501; ticket 502 counts as omitted, not existing.
    EXPECT_EQ(t.e.cuentasDelTrabajo.existentes, 4);
    const QString log = t.log();
    EXPECT_TRUE(log.contains(QStringLiteral("puntos adicionales: leídos 1, grabados 0, existentes 1")))
        << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("ajustes de puntos: leídos 2, subidos 0, existentes 2, omitidos 0")));
    EXPECT_TRUE(log.contains(QStringLiteral("tickets: leídos 2, grabados 0, existentes 1, omitidos 1")));
}

TEST_F(GrabaVentas, SinTicketsDesdeElMarcadorLasOtrasFasesCorrenYElMarcadorSeQueda) {
    siembra(bases);
    bases.ejecuta(host(), "delete from tickets");

    corre();

    EXPECT_EQ(marcador(), QStringLiteral("01/dic/2026"));
    // The seeded adjustment plus the bonus brought down, so the first two phases ran.
    EXPECT_EQ(cuenta(host(), QStringLiteral("edoctapuntos")), 2);
    EXPECT_EQ(remotos(QStringLiteral("razon")).last(), (QStringList{"CORRECCION D'SALDO"}));
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
    EXPECT_EQ(t.pantalla.avisos[0].titulo, QStringLiteral("Atención"));
}

TEST_F(GrabaVentas, SinBaseRemotaNoHaceNadaYDiceQueNoSeHizo) {
    siembra(bases);
    // An unusable port keeps the remote database from opening.
    t.e.oBdDRemota->cPuerto = QStringLiteral("no es un puerto");

    corre();

    EXPECT_TRUE(t.e.bFallaConexion);
    // Only the seeded row remains, so the bonus phase never wrote.
    EXPECT_EQ(cuenta(host(), QStringLiteral("edoctapuntos")), 1);
    EXPECT_EQ(marcador(), QStringLiteral("01/dic/2026"));
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_TRUE(t.pantalla.avisos[0].texto.startsWith(
        QStringLiteral("No se hizo Grabar ventas: no se pudo abrir la base de datos remota")));
    EXPECT_TRUE(t.pantalla.progresos.isEmpty());
    EXPECT_FALSE(t.pantalla.espera);
}

// A run broken at any statement, on either side, followed by a clean run, leaves exactly what
// one clean run leaves: nothing lost, nothing doubled, no balance adjusted twice or never.
TEST(GrabaVentasInterrumpida, CualquierSentenciaQueFallaSeRecuperaEnLaSiguienteCorrida) {
    QList<QStringList> esperado;
    qint64 sentenciasHost = 0, sentenciasPlataforma = 0;
    {
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        siembra(bases);
        // Counting starts from zero here so the totals cover only this reference run.
        hostlib::Conexion::reiniciaCuentas();
        corre(t);
        sentenciasHost = hostlib::Conexion::sentenciasEnviadas(bases.host());
        sentenciasPlataforma = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
        esperado = foto(bases);
    }
    // The loop below fails each of these statements once, so the counts must show a run that did
    // real work.
    ASSERT_GT(sentenciasHost, 5);
    ASSERT_GT(sentenciasPlataforma, 3);

    for (const bool enHost : {true, false}) {
        const qint64 total = enHost ? sentenciasHost : sentenciasPlataforma;
        for (int n = 1; n <= total; ++n) {
            SCOPED_TRACE(QStringLiteral("%1, sentencia %2").arg(enHost ? "host" : "plataforma").arg(n).toStdString());
            BasesDePrueba bases;
            EntornoDePrueba t(bases);
            siembra(bases);
            // The n-th statement on the chosen side throws; the run must end with the wait state
            // cleared, and the rerun must reach the reference snapshot.
            hostlib::Conexion::fallaEnSentencia(enHost ? bases.host() : bases.plataforma(), n);
            EXPECT_THROW(corre(t), hostlib::Error);
            hostlib::Conexion::quitaFallas();
            EXPECT_FALSE(t.pantalla.espera);

            corre(t);
            EXPECT_EQ(foto(bases), esperado);
        }
    }
}

struct CasoImporte {
    hostlib::Valor importe;
    const char* texto;
};

TEST(FormatoImporteTest, AgrupaMilesDosDecimalesRedondeoExacto) {
    const QList<CasoImporte> casos = {
        {hostlib::Valor::decimal("1234.5"), "1,234.50"},
        {hostlib::Valor::decimal("0.5"), "0.50"},
        {hostlib::Valor::decimal("1234567.891"), "1,234,567.89"},
        {hostlib::Valor::decimal("123456789012.00"), "123,456,789,012.00"},
        {hostlib::Valor::decimal("100"), "100.00"},
        {hostlib::Valor::decimal("999.995"), "1,000.00"},
        // As a double 12.345 lies below the half and would round down.
        {hostlib::Valor::decimal("12.345"), "12.35"},
        {hostlib::Valor::decimal("0.004"), "0.00"},
        {hostlib::Valor::decimal("-1234.5"), "-1,234.50"},
        {hostlib::Valor::decimal("-0.001"), "0.00"},
        {hostlib::Valor::decimal(".5"), "0.50"},
        {hostlib::Valor(qint64(1000)), "1,000.00"},
        {hostlib::Valor(2.675), "2.68"},
    };
    for (const CasoImporte& caso : casos)
        EXPECT_EQ(FormatoImporte(caso.importe), QString::fromUtf8(caso.texto)) << qPrintable(caso.importe.texto());
    // Comma-decimal text and an empty Valor are refused with an error rather than formatted.
    EXPECT_THROW(FormatoImporte(hostlib::Valor(QStringLiteral("12,5"))), hostlib::Error);
    EXPECT_THROW(FormatoImporte(hostlib::Valor()), hostlib::Error);
}

TEST(ClaveDeClienteTest, SoloDigitosAsciiQueCabenEnUnEntero) {
    struct Caso {
        QString texto;
        bool numerico;
        std::optional<qint64> clave;
    };
    const QList<Caso> casos = {
        {QStringLiteral("15"), true, 15},
        {QStringLiteral("0015"), true, 15},
        {QString(), true, std::nullopt}, // numeric by the old rule, yet nothing to put in SQL
        {QStringLiteral("12A"), false, std::nullopt},
        {QStringLiteral(" 15"), false, std::nullopt},
        {QStringLiteral("-15"), false, std::nullopt},
        {QStringLiteral("\u0661\u0665"), false, std::nullopt}, // Arabic-Indic digits
        {QStringLiteral("99999999999999999999"), true, std::nullopt},
    };
    for (const Caso& caso : casos) {
        EXPECT_EQ(clsGrabaVentas::EsNumerico(caso.texto), caso.numerico) << qPrintable(caso.texto);
        EXPECT_EQ(clsGrabaVentas::ClaveDeCliente(caso.texto), caso.clave) << qPrintable(caso.texto);
    }
}

} // namespace
