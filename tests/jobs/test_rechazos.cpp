// A row the other side refuses (a rule of the table, a foreign key, a value too large for its
// column) is skipped by name and the rest stored; the job ends with skipped rows, and skipped is
// not lost: the next run, once the cause is gone, stores it and only then moves the marker past it.
#include <BasesDePrueba.h>
#include <EntornoDePrueba.h>
#include <clsGrabaVentas.h>
#include <clsLeerClientes.h>
#include <clsPromociones.h>

#include <gtest/gtest.h>

#include <QString>

namespace {

// Picks which job corre() runs and which marker marcadorDe() reads, so one test body serves the
// sales, customers and promotions downloads alike.
enum class Trabajo { Clientes, Ventas, Promociones };

// One case of the parameterised suite: every text field is either statements that ejecuta() sends
// to one side or a value compared with what bases.consulta() or marcador() return.
struct CasoRechazo {
    const char* nombre;
    Trabajo trabajo;
    const char* datos;    // "h:" or "p:" statements, separated by "\n"
    const char* causa;    // makes the other side refuse one row
    const char* arreglo;  // takes the cause away
    const char* consulta; // "h:" or "p:": what was stored
    const char* antes;    // its result after the first run
    const char* despues;  // and after the run that follows the mend
    const char* omitida;  // the log names the refused row
    // The marker after the first run, while the row is still refused: it must not pass that row,
    // so for customers it stays at "1", below the refused Clave 2, and for sales at the refused
    // row's own day rather than the later ticket's 2026-12-09; "" for promotions, whose marcador()
    // is always an empty QString.
    const char* marcadorAntes;
    // The marker once the cause is gone and the row is stored, which lets it move on to the last
    // row (customer "3", the ticket day 2026-12-09).
    const char* marcadorDespues;
};
// Lets gtest print a failing parameter as its case name instead of the struct's raw bytes.
void PrintTo(const CasoRechazo& caso, std::ostream* os) {
    *os << caso.nombre;
}

// The marker each job keeps ("" for the promotions, which read everything every time).
QString marcadorDe(Trabajo trabajo) {
    // Promotions have no marker here, so that case falls out of the switch to the empty string,
    // which marcador() takes as "nothing to read".
    switch (trabajo) {
    case Trabajo::Clientes:
        return QStringLiteral("UCL_Quirolan");
    case Trabajo::Ventas:
        return QStringLiteral("UFS_Quirolan");
    case Trabajo::Promociones:
        break;
    }
    return {};
}

// Each test instance gets its own BasesDePrueba, so a case's constraints and column changes do not
// reach the next case.
class Rechazos : public ::testing::TestWithParam<CasoRechazo> {
protected:
    BasesDePrueba bases;

    // Statements are split on "\n" with empty parts skipped, so the trailing newline in
    // LQ_VENTAS_BASE adds none; "h:" sends the rest to the host and any other prefix sends it to
    // the platform, the first two characters being dropped either way.
    void ejecuta(const char* sentencias) {
        for (const QString& s : QString::fromUtf8(sentencias).split(u'\n', Qt::SkipEmptyParts))
            bases.ejecuta(s.startsWith(QStringLiteral("h:")) ? bases.host() : bases.plataforma(), s.mid(2));
    }
    // Reads the job's marker from the host's configura table, or returns a null QString without
    // querying when the job keeps none.
    QString marcador() const {
        const QString dato = marcadorDe(GetParam().trabajo);
        return dato.isEmpty() ? QString()
                              : bases.valor(bases.host(), QStringLiteral("select Valor from configura where Dato='%1'")
                                                              .arg(dato));
    }
    // One run in a fresh program folder: its log and how many rows it skipped.
    std::pair<QString, qint64> corre() {
        // A new environment per run, so the log and iFilasOmitidas returned describe only this
        // run.
        EntornoDePrueba t(bases);
        // A fixed today keeps the runs from depending on the real date.
        t.e.dHoy = QDate(2026, 12, 20);
        switch (GetParam().trabajo) {
        case Trabajo::Clientes:
            clsLeerClientes(t.e).LeerClientes();
            break;
        case Trabajo::Ventas:
            clsGrabaVentas(t.e).GrabarVentas();
            break;
        case Trabajo::Promociones:
            clsPromociones(t.e).LeerPromociones();
            break;
        }
        // The skipped-row count comes from the job's own counter, not from parsing the log.
        return {t.log(), t.e.iFilasOmitidas};
    }
};

// Four runs in order: refused, refused again, mended, and once more, each checked against the same
// stored-rows query.
TEST_P(Rechazos, SeOmiteLaFilaSeGuardaElRestoYLaSiguienteCorridaLaGuarda) {
    const CasoRechazo& caso = GetParam();
    // Both markers are set whatever the job; each starts before every row of the cases that use it
    // (the day 2026-12-01 before the earliest sales row on 2026-12-02, customer 0 before ids 1 to
    // 3).
    bases.ejecuta(bases.host(), "replace into configura (Dato, Valor, Tipo, Descripcion) values "
                                "('UFS_Quirolan', '2026-12-01', 'F', 'ventas'), ('UCL_Quirolan', '0', 'N', 'clientes')");
    ejecuta(caso.datos);
    // The cause is added after the data and before any run, so the refusal happens while the job
    // writes, not while the case is being set up.
    ejecuta(caso.causa);

    const auto [log, omitidas] = corre();
    // The refused row is missing and every other row of the run is stored.
    EXPECT_EQ(bases.consulta(QString::fromUtf8(caso.consulta)), QString::fromUtf8(caso.antes));
    EXPECT_EQ(omitidas, 1);
    EXPECT_TRUE(log.contains(QString::fromUtf8(caso.omitida))) << qPrintable(log);
    // The marker must not move past a refused row, or the next run would never try it again.
    EXPECT_EQ(marcador(), QString::fromUtf8(caso.marcadorAntes));

    // Until the cause goes, every run tries the row again and says so.
    const auto [otraVez, omitidasOtraVez] = corre();
    // A refusal must not be made permanent: with the cause still in place the same row is missing
    // and named again, and nothing else changes.
    EXPECT_EQ(bases.consulta(QString::fromUtf8(caso.consulta)), QString::fromUtf8(caso.antes));
    EXPECT_EQ(omitidasOtraVez, 1);
    EXPECT_TRUE(otraVez.contains(QString::fromUtf8(caso.omitida))) << qPrintable(otraVez);

    // Removing the cause is the only change between the second and third runs, so the stored row
    // can only come from the retry.
    ejecuta(caso.arreglo);
    const auto [despues, ninguna] = corre();
    // Now the refused row sits among the others, and no row is skipped.
    EXPECT_EQ(bases.consulta(QString::fromUtf8(caso.consulta)), QString::fromUtf8(caso.despues));
    EXPECT_EQ(ninguna, 0) << qPrintable(despues);
    // Only after the row is stored does the marker reach past it.
    EXPECT_EQ(marcador(), QString::fromUtf8(caso.marcadorDespues));

    // And nothing twice afterwards.
    corre();
    // Same rows as after the mend, so a retried row is never stored twice.
    EXPECT_EQ(bases.consulta(QString::fromUtf8(caso.consulta)), QString::fromUtf8(caso.despues));
}

// Two customers and a ticket after the refused row's day, so that the marker would pass it.
#define LQ_VENTAS_BASE                                                                                                 \
    "h:insert into clientes (Clave, Nombre, Puntos) values ('15', 'ANA', 0), ('16', 'LUIS', 0)\n"                      \
    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) values "         \
    "(901, '2026-12-09', '12:00:00', '15', 10, 'CAJA', 1, 0, 0)\n"

// Test names come from each case's nombre, so every nombre must be unique and made only of letters
// and digits for gtest to accept it.
INSTANTIATE_TEST_SUITE_P(
    PorFase, Rechazos,
    ::testing::Values(
        CasoRechazo{"BonoQueElHostRechaza", Trabajo::Ventas,
                    LQ_VENTAS_BASE
                    "p:insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket, "
                    "Promocion, Usuario) values (15, 'abono', 10, '2026-12-02 08:00:00', 'BONO BUENO', 1, '', '', ''), "
                    "(16, 'abono', 5, '2026-12-03 08:00:00', 'BONO MALO', 1, '', '', '')",
                    "h:alter table edoctapuntos add constraint sin_malo check (Concepto <> 'BONO MALO')",
                    "h:alter table edoctapuntos drop constraint sin_malo",
                    "h:select Clave, Concepto, Entrada from edoctapuntos order by Fecha",
                    "15|BONO BUENO|10.00", "15|BONO BUENO|10.00\n16|BONO MALO|5.00",
                    "fila omitida de log_saldos (id_transaccion 2), campo (la fila): el host no la guardó: ",
                    "2026-12-03", "2026-12-09"},
        CasoRechazo{"BonoDemasiadoGrandeParaElHost", Trabajo::Ventas,
                    LQ_VENTAS_BASE
                    "p:insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket, "
                    "Promocion, Usuario) values (15, 'abono', 10, '2026-12-02 08:00:00', 'BONO', 1, '', '', ''), "
                    "(16, 'abono', 50000, '2026-12-03 08:00:00', 'BONO GRANDE', 1, '', '', '')",
                    "h:alter table edoctapuntos modify Entrada decimal(6,2) null",
                    "h:alter table edoctapuntos modify Entrada decimal(14,2) null",
                    "h:select Clave, Concepto, Entrada from edoctapuntos order by Fecha", "15|BONO|10.00",
                    "15|BONO|10.00\n16|BONO GRANDE|50000.00",
                    "fila omitida de log_saldos (id_transaccion 2), campo (la fila): el host no la guardó: ",
                    "2026-12-03", "2026-12-09"},
        CasoRechazo{"AjusteQueLaPlataformaRechaza", Trabajo::Ventas,
                    LQ_VENTAS_BASE
                    "h:insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                    "values ('15', 'AJUSTE BUENO', '2026-12-02', '10:00:00', 5, 0, 'ANA', 0), "
                    "('16', 'AJUSTE MALO', '2026-12-03', '10:00:00', 0, 2, 'ANA', 0)",
                    "p:alter table log_saldos add constraint sin_malo check (razon <> 'AJUSTE MALO')",
                    "p:alter table log_saldos drop constraint sin_malo",
                    "p:select id_cliente, operacion, razon from log_saldos where Ticket = '' order by Fecha",
                    "15|ABONO|AJUSTE BUENO", "15|ABONO|AJUSTE BUENO\n16|CARGO|AJUSTE MALO",
                    "fila omitida de edoctapuntos (Id 2), campo (la fila): la plataforma no la guardó: ", "2026-12-03",
                    "2026-12-09"},
        CasoRechazo{"AjusteDeUnClienteQueLaPlataformaNoTiene", Trabajo::Ventas,
                    LQ_VENTAS_BASE "p:insert into clientes (id_cliente, Nombre) values (15, 'ANA')\n"
                                   "h:insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, "
                                   "Ticket) values ('15', 'AJUSTE', '2026-12-02', '10:00:00', 5, 0, 'ANA', 0), "
                                   "('16', 'AJUSTE', '2026-12-03', '10:00:00', 0, 2, 'ANA', 0)",
                    "p:alter table log_saldos add constraint del_cliente foreign key (id_cliente) references "
                    "clientes (id_cliente)",
                    "p:insert into clientes (id_cliente, Nombre) values (16, 'LUIS')",
                    "p:select id_cliente, operacion, razon from log_saldos where Ticket = '' order by Fecha",
                    "15|ABONO|AJUSTE", "15|ABONO|AJUSTE\n16|CARGO|AJUSTE",
                    "fila omitida de edoctapuntos (Id 2), campo (la fila): la plataforma no la guardó: ", "2026-12-03",
                    "2026-12-09"},
        CasoRechazo{"TicketQueLaPlataformaRechaza", Trabajo::Ventas,
                    LQ_VENTAS_BASE
                    "h:insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "values (900, '2026-12-04', '12:00:00', '16', 10, 'CAJA', 2, 1, 0)",
                    "p:alter table log_saldos add constraint sin_900 check (Ticket <> '900')",
                    "p:alter table log_saldos drop constraint sin_900",
                    "p:select Ticket, operacion from log_saldos order by Fecha, operacion", "901|ABONO",
                    "900|ABONO\n900|CARGO\n901|ABONO",
                    "fila omitida de tickets (Venta 900), campo (la fila): la plataforma no la guardó: ", "2026-12-04",
                    "2026-12-09"},
        CasoRechazo{"ClienteQueElHostRechaza", Trabajo::Clientes,
                    "p:insert into clientes (id_cliente, Nombre) values (1, 'UNO'), (2, 'DOS'), (3, 'TRES')",
                    "h:alter table clientes add constraint sin_2 check (Clave <> '2')",
                    "h:alter table clientes drop constraint sin_2", "h:select Clave from clientes order by Clave",
                    "1\n3", "1\n2\n3", "fila omitida de clientes (Clave 2), campo (la fila): el host no la guardó: ",
                    "1", "3"},
        CasoRechazo{"CuponQueElHostRechaza", Trabajo::Promociones,
                    "p:insert into promociones (id_promocion, codigo, descuento, tipo) values (7, 'chico', 0.10, "
                    "'descuento'), (8, 'grande', 1.50, 'descuento'), (9, 'otro', 0.2, 'descuento')",
                    "h:alter table cupones modify Descuento decimal(4,2) null",
                    "h:alter table cupones modify Descuento decimal(8,2) null",
                    "h:select IdRemoto, Codigo, Descuento from cupones order by IdRemoto",
                    "7|CHICO|10.00\n9|OTRO|20.00", "7|CHICO|10.00\n8|GRANDE|150.00\n9|OTRO|20.00",
                    "fila omitida de promociones (id_promocion 8), campo (la fila): el host no la guardó: ", "", ""}),
    [](const ::testing::TestParamInfo<CasoRechazo>& info) { return std::string(info.param.nombre); });

} // namespace
