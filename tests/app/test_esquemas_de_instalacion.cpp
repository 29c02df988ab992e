// The routine jobs against the schemas real installations have (host_instalacion.sql,
// plataforma_instalacion.sql: nullable columns, latin1 host tables, milliseconds on the platform,
// NULL and other defaults, single-column keys), through the real executable. Each case says what
// the run must leave and which skipped rows the log must name; a run that skipped rows ends with
// exit status 4, and a second run changes nothing in either database.
#include "ProgramaDePrueba.h"

#include <FotoDeBases.h>

namespace {

struct Caso {
    const char* nombre;
    QString host;       // statements on the host database before the run
    QString plataforma; // and on the platform's
    QStringList interruptores;
    int estado;
    QStringList enLaBitacora;                  // each of these is in the log
    QList<QPair<QString, QString>> resultados; // "h:" or "p:" query -> its rows, '|' and '\n' joined
};
void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nombre;
}

class EsquemasDeInstalacion : public ::testing::TestWithParam<Caso> {
protected:
    BasesDePrueba bases{BasesDePrueba::Esquema::Instalacion};
    CarpetaDePrograma programa{bases};
};

TEST_P(EsquemasDeInstalacion, ElTrabajoTerminaNombraLoOmitidoYNoRepiteNada) {
    const Caso& caso = GetParam();
    siembra(bases, caso.host, caso.plataforma);

    const Corrida c = programa.corre(caso.interruptores);

    EXPECT_EQ(c.codigo, caso.estado) << c.log.toStdString();
    for (const QString& texto : caso.enLaBitacora)
        EXPECT_TRUE(c.log.contains(texto)) << "the log does not hold: " << texto.toStdString() << "\n"
                                           << c.log.left(4000).toStdString();
    for (const auto& [q, esperado] : caso.resultados)
        EXPECT_EQ(bases.consulta(q), esperado) << q.toStdString();

    // The second run finds everything done: it stores nothing and skips the same rows again.
    const FotoDeBases antes(bases);
    QFile::remove(programa.rutaLog());
    const Corrida otra = programa.corre(caso.interruptores);
    EXPECT_EQ(otra.codigo, caso.estado) << otra.log.toStdString();
    const auto cambios = FotoDeBases::diferencias(antes, FotoDeBases(bases));
    for (auto i = cambios.begin(); i != cambios.end(); ++i)
        ADD_FAILURE() << i.key().toStdString() << " changed on the second run:\n"
                      << i.value().join(u'\n').left(2000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EsquemasDeInstalacion,
    ::testing::Values(
        // What the platform itself holds (Adicional NULL, the column's default) is no bonus, and a
        // bonus kept with milliseconds is the statement row it was posted as: nothing goes up twice.
        Caso{"BonosYAjustes",
             "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) values "
             "('15', 'AJUSTE', '2026-12-10', '09:00:00', 5, NULL, 'GERENTE', 0),"
             "('15', 'SALIDA', '2026-12-10', '09:30:00', NULL, 4, 'GERENTE', 0),"
             "('15', 'SIN PUNTOS', '2026-12-10', '09:45:00', NULL, NULL, 'GERENTE', 0),"
             "('15', 'HORA MALA', '2026-12-10', '25:00', 1, 0, 'GERENTE', 0)",
             "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional) values "
             "(15, 'abono', 10, '2026-12-10 10:00:00.500', 'BONO DE MEDIO SEGUNDO', 1),"
             "(15, 'abono', 7, '2026-12-10 11:00:00', 'BONO Ő 🎁', 1),"
             "(15, 'cargo', 3, '2026-12-10 12:00:00', 'YA ESTABA', NULL)",
             {"/v"},
             4,
             {"fila omitida de edoctapuntos (Id 3), campo Salida: es NULL",
              "fila omitida de edoctapuntos (Id 4), campo Hora: '25:00' no es una hora",
              "ajustes de puntos: leídos 6, subidos 2, existentes 2, omitidos 2"},
             {{"h:select Concepto, Hora, Entrada, Salida, Ticket from edoctapuntos where Usuario='PLUGIN' order by Id",
               "BONO DE MEDIO SEGUNDO|10:00:00|10.00|0.00|0\nBONO ? ?|11:00:00|7.00|0.00|0"},
              {"h:select Puntos from clientes where Clave='15'", "117.00"},
              {"p:select razon, operacion, puntos from log_saldos where Adicional is null order by id_transaccion",
               "YA ESTABA|cargo|3.00\nAJUSTE|ABONO|5.00\nSALIDA|CARGO|4.00"}}},
        // NULLs compare as the upload's "<> 0" does; a ticket without a time it needs, or without the
        // amount its reason names, is skipped and named; the others go up, and the marker moves up to
        // the day of the first ticket skipped, which the next run reads again (a customer key that is
        // no platform id is no movement to wait for).
        Caso{"TicketsConNulos",
             "insert into cupones (Id, IdRemoto, Codigo) values (1, 9, 'VERANO');"
             "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) values "
             "(1, '2026-12-10', '10:00:00', '15', 50, 'CAJA', NULL, 5, NULL),"
             "(2, '2026-12-10', '11:00:00', '15', 60, NULL, 6, NULL, NULL),"
             "(3, '2026-12-10', NULL, '15', 70, 'CAJA', 7, 0, 0),"
             "(4, '2026-12-11', '12:00:00', '15', NULL, 'CAJA', 8, 0, 1),"
             "(5, '2026-12-11', '25:00:00', '15', 90, 'CAJA', 9, 0, 1),"
             "(6, '2026-12-12', '13:00:00', '15', 100, 'CAJA', 10, 0, 1),"
             "(7, '2026-12-12', '14:00:00', 'abc', 100, 'CAJA', 10, 0, 0)",
             {},
             {"/v"},
             4,
             {"fila omitida de tickets (Venta 3), campo Hora: es NULL",
              "fila omitida de tickets (Venta 4), campo Total: es NULL",
              "fila omitida de tickets (Venta 5), campo Hora: '25:00:00' no es una hora",
              "fila omitida de tickets (Venta 7), campo Cliente: 'abc'",
              "tickets: leídos 7, grabados 3, existentes 0, omitidos 4"},
             {{"p:select Ticket, operacion, puntos, razon, ifnull(Promocion, 'NULL'), Venta, ifnull(Usuario, 'NULL') "
               "from log_saldos order by id_transaccion",
               "1|CARGO|5.00|TICKET 1||50.00|CAJA\n"
               "2|ABONO|6.00|TICKET 2 POR $60.00||60.00|\n"
               "6|ABONO|10.00|TICKET 6 POR $100.00 PROMOCION VERANO|VERANO|100.00|CAJA"},
              {"h:select Valor from configura where Dato='UFS_Quirolan'", "2026-12-10"}}},
        // Customers: a latin1 host keeps "?" for what it cannot hold ("µ" upper-cases to Greek "Μ"),
        // a missing date takes the host's default, and an id beyond 32 bits is skipped alone: the
        // rows around it are stored and the marker is the last id read that the host can key.
        Caso{"ClientesEnUnHostLatin1",
             {},
             "alter table clientes modify id_cliente bigint not null;"
             "insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, fecha_registro) values "
             "(20, 'µ', 'Ruiz 😀', 'T-😀', NULL), (21, 'Ana', 'Peña', NULL, '2026-01-02'),"
             "(5000000000, 'Beto', NULL, NULL, NULL)",
             {"/c"},
             4,
             {"fila omitida de clientes (id_cliente 5000000000), campo id_cliente",
              "Leer clientes: leídos 3, insertados 2, existentes 0, omitidos 1"},
             {{"h:select Clave, Nombre, ClaveAdicional, FechaRegistro is not null from clientes where Clave<>'15' "
               "order by Clave",
               "20|? RUIZ ?|T-?|1\n21|ANA PEÑA||1"},
              {"h:select Valor from configura where Dato='UCL_Quirolan'", "21"}}},
        // Promotions: codes upper-cased, then cut to the host's column; columns the promotion
        // leaves unset take the host's defaults; the coupons are numbered from 1 on every run, so a
        // ticket's coupon number keeps naming the same promotion.
        Caso{"PromocionesConDefaultsDelHost",
             "insert into cupones (Id, IdRemoto, Codigo, FinPromocion) values (3, 100, 'VIEJO', '2026-01-01'),"
             "(4, 101, 'OTRO', '2026-01-01')",
             "insert into promociones (id_promocion, codigo, nombre, puntos, tipo, fecha_inicio, fecha_limite) values "
             "(7, concat(repeat('l', 29), 'ß'), 'Verano 🌞', '2x', 'puntos', '2026-06-01', '2026-08-31'),"
             "(8, 'fijo', 'Fijo', '15', 'puntos', NULL, NULL),"
             "(NULL, 'sin id', NULL, NULL, NULL, NULL, NULL),"
             "(9, 'nada', NULL, NULL, NULL, NULL, NULL)",
             {"/p"},
             4,
             {"fila omitida de promociones (id_promocion NULL), campo id_promocion",
              "Leer promociones: leídas 4, insertadas 3, repetidas 0, omitidas 1, UPL_Quirolan 9"},
             {{"h:select Id, IdRemoto, Codigo, Descripcion, Tipo, ifnull(FactorDePuntos, 'NULL'), ifnull(puntos, "
               "'NULL'), ifnull(InicioPromocion, 'NULL'), FinPromocion from cupones order by Id",
               "1|7|" + QString(29, u'L') +
                   "S|VERANO ?|P|2.00|NULL|2026-06-01|2026-08-31\n"
                   "2|8|FIJO|FIJO|P|1.00|15.00|NULL|2099-12-31\n"
                   "3|9|NADA||D|1.00|NULL|NULL|2099-12-31"}}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

} // namespace
