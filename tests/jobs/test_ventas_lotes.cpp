// The sales upload reads, checks and stores its rows a batch at a time: whatever the batch size,
// both databases, the marker, the progress and the log must end as one row at a time leaves them.
#include "FixtureVentas.h"

#include <ImprimeTextos.h>

#include <Conexion.h>
#include <Error.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Seven rows for each phase, with the cases a batch must get right: the same movement twice in a
// row (so that a batch of 2 or 3 holds both, or splits them), movements that the database takes
// for equal although their text differs in case, accents or trailing blanks, movements already on
// the other side, keys that are no number, a coupon with and without its row.
void siembra(const BasesDePrueba& b) {
    b.ejecuta(b.host(), "replace into configura (Dato, Valor, Tipo, Descripcion) values ('UFS_Quirolan', "
                        "'2026-12-01', 'F', 'Ultima fecha en que subieron ventas, Quirolan');"
                        "insert into clientes (Clave, Nombre, Puntos) values ('15', 'ANA', 100), ('16', 'LUIS', 0), "
                        "('17', 'EVA', 5);"
                        "insert into cupones (Id, Codigo) values (3, 'NAVIDAD')");
    b.ejecuta(b.plataforma(),
              "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Ticket) values "
              "(15, 'abono', 10, '2026-12-02 08:00:00', 'BONO A', 1, ''),"
              "(15, 'abono', 10, '2026-12-02 08:00:00', 'BONO A', 1, ''),"
              "(16, 'cargo', 4, '2026-12-03 09:00:00', 'Bonificación', 1, ''),"
              "(16, 'abono', 7, '2026-12-03 09:00:00', 'BONIFICACION ', 1, ''),"
              "(17, 'abono', 5, '2026-12-04 10:00:00', 'BONO POR SU PRIMER AÑO EN EL PROGRAMA DE LEALTAD QUIROLAN, "
              "SUCURSAL NORTE Y CENTRO', 1, ''),"
              "(15, 'abono', 3, '2026-12-05 11:00:00', 'YA EN EL ESTADO', 1, ''),"
              "(17, 'ABONO', 2, '2026-12-06 12:00:00', 'ULTIMO', 1, ''),"
              "(17, 'CARGO', 1, '2026-12-04 10:00:00', 'ya subido', 0, ''),"
              "(16, 'ABONO', 2, '2026-12-05 12:00:00', 'TICKET 506 POR $10.00', 0, '506')");
    b.ejecuta(b.host(), "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                        "values ('15', 'AJUSTE UNO', '2026-12-02', '10:00:00', 5, 0, 'ANA', 0),"
                        "('15', 'AJUSTE UNO', '2026-12-02', '10:00:00', 5, 0, 'ANA', 0),"
                        "('16', 'Corrección', '2026-12-03', '10:00:00', 0, 2, 'LUIS', 0),"
                        "('X9', 'MALA', '2026-12-03', '11:00:00', 1, 0, 'ANA', 0),"
                        "('17', 'YA SUBIDO', '2026-12-04', '10:00:00', 0, 1, 'EVA', 0),"
                        "('15', 'YA EN EL ESTADO', '2026-12-05', '11:00:00', 3, 0, 'GERENTE', 0),"
                        "('16', 'CORRECCION', '2026-12-03', '10:00:00', 1, 0, 'LUIS', 0),"
                        "('15', 'DE UNA VENTA', '2026-12-03', '10:00:00', 1, 0, 'ANA', 501)");
    b.ejecuta(b.host(), "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, "
                        "CpnId) values (501, '2026-12-02', '12:00:00', '15', 2500.75, 'CAJA1', 25, 10, 3),"
                        "(502, '2026-12-02', '13:00:00', 'X16', 40, 'CAJA1', 4, 0, 0),"
                        "(503, '2026-12-03', '12:00:00', '16', 40, 'CAJA1', 4, 0, 0),"
                        "(504, '2026-12-03', '13:00:00', '17', 10, 'CAJA2', 0, 3, 0),"
                        "(505, '2026-12-04', '12:00:00', '15', 99.5, 'CAJA1', 1, 0, 99),"
                        "(506, '2026-12-05', '12:00:00', '16', 10, 'CAJA1', 2, 0, 3),"
                        "(507, '2026-12-06', '12:00:00', '0017', 1234567.89, 'CAJA2', 12, 12, 3)");
}

// Whole tables, in the order of their ids, but not the ids of the rows the job adds: an INSERT ...
// SELECT reserves ids ahead and leaves gaps that depend on how many rows each statement carried.
QList<QStringList> tablas(const BasesDePrueba& b) {
    QList<QStringList> f = b.filas(b.plataforma(), "select id_cliente, operacion, puntos, Cancelado, Fecha, razon, "
                                                   "Adicional, Ticket, Promocion, Venta, Usuario from log_saldos "
                                                   "order by id_transaccion");
    f += b.filas(b.host(), "select Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket from edoctapuntos "
                           "order by Id");
    f += b.filas(b.host(), "select Clave, Nombre, ClaveAdicional, Puntos from clientes order by Clave");
    f += b.filas(b.host(), "select * from configura order by Dato");
    return f;
}

// The same without the ids, which a rolled-back insert uses up.
QList<QStringList> contenido(const BasesDePrueba& b) {
    QList<QStringList> f = b.filas(b.plataforma(), "select id_cliente, operacion, puntos, Cancelado, Fecha, razon, "
                                                   "Adicional, Ticket, Promocion, Venta, Usuario from log_saldos "
                                                   "order by id_cliente, Fecha, Ticket, operacion, razon");
    f += b.filas(b.host(), "select Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket from edoctapuntos "
                           "order by Clave, Fecha, Hora, Concepto, Usuario");
    f += b.filas(b.host(), "select Clave, Nombre, ClaveAdicional, Puntos from clientes order by Clave");
    f += b.filas(b.host(), "select * from configura order by Dato");
    return f;
}

struct Corrida {
    QList<QStringList> tablas;
    QStringList progresos;
    QStringList log; // the job's count lines, without their time
};

Corrida corre(const BasesDePrueba& b, int tamanoLote) {
    EntornoDePrueba t(b);
    t.e.bAutomatico = true;
    t.e.iTamanoLote = tamanoLote;
    clsGrabaVentas(t.e).GrabarVentas();
    QStringList log;
    for (const QString& l : t.log().split(u'\n'))
        if (l.contains(QStringLiteral("Grabar ventas")))
            log << l.mid(l.indexOf(QStringLiteral("Grabar ventas")));
    // The adjustments phase shows the host's ids, among them the bonuses the run just posted.
    QStringList progresos = t.pantalla.progresos;
    static const QRegularExpression idDelAjuste(QStringLiteral("^(Leyendo ajustes de puntos\r\n.*\r\nId: )\\d+$"));
    progresos.replaceInStrings(idDelAjuste, QStringLiteral("\\1#"));
    return {tablas(b), progresos, log};
}

TEST(VentasLotes, CualquierTamanoDeLoteEscribeLoMismoQueFilaPorFila) {
    Corrida porFila;
    {
        BasesDePrueba bases;
        siembra(bases);
        porFila = corre(bases, 1);
        // What one row at a time gives for this data: in-batch twins and collation twins found once.
        EXPECT_TRUE(
            porFila.log.contains("Grabar ventas, puntos adicionales: leídos 7, grabados 4, existentes 3, omitidos 0"))
            << qPrintable(porFila.log.join('\n'));
        EXPECT_TRUE(
            porFila.log.contains("Grabar ventas, ajustes de puntos: leídos 11, subidos 2, existentes 8, omitidos 1"));
        EXPECT_TRUE(porFila.log.contains("Grabar ventas, tickets: leídos 7, grabados 5, existentes 1, omitidos 1; "
                                         "el marcador UFS_Quirolan pasa de 2026-12-01 a 2026-12-06"));
        EXPECT_EQ(bases.valor(bases.host(), "select group_concat(Puntos order by Clave) from clientes"),
                  QStringLiteral("110.00,-4.00,12.00"));
    }
    for (const int tamano : {2, 3, 7, 1000}) {
        SCOPED_TRACE(tamano);
        BasesDePrueba bases;
        siembra(bases);
        const Corrida enLotes = corre(bases, tamano);
        EXPECT_EQ(enLotes.tablas, porFila.tablas);
        EXPECT_EQ(enLotes.progresos, porFila.progresos);
        EXPECT_EQ(enLotes.log, porFila.log);

        // A second run over the same days finds everything on the other side.
        bases.ejecuta(bases.host(), "update configura set Valor='2026-12-01' where Dato='UFS_Quirolan'");
        const Corrida otra = corre(bases, tamano);
        EXPECT_EQ(otra.tablas, porFila.tablas);
    }
}

// A run broken at any statement of either database stores whole batches only, keeps the balance
// in step with the posted rows, leaves the marker alone, and the next run ends as an unbroken one.
TEST(VentasLotes, UnLoteInterrumpidoNoGuardaNadaDeSiYLaSiguienteCorridaCompleta) {
    constexpr int kLote = 3;
    QList<QStringList> esperado;
    qint64 enHost = 0, enPlataforma = 0;
    {
        BasesDePrueba bases;
        siembra(bases);
        hostlib::Conexion::reiniciaCuentas();
        corre(bases, kLote);
        enHost = hostlib::Conexion::sentenciasEnviadas(bases.host());
        enPlataforma = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
        esperado = contenido(bases);
    }
    // Tickets with a valid customer, in reading order, batches of 3: 501 503 504 | 505 506 507 (502
    // has no valid customer, 506 is already up), so only these sets of new tickets may be stored.
    const QList<QSet<QString>> prefijos = {{}, {"501", "503", "504"}, {"501", "503", "504", "505", "507"}};

    for (const bool host : {true, false}) {
        for (int n = 1; n <= (host ? enHost : enPlataforma); ++n) {
            SCOPED_TRACE(QStringLiteral("%1, sentencia %2").arg(host ? "host" : "plataforma").arg(n).toStdString());
            BasesDePrueba bases;
            siembra(bases);
            hostlib::Conexion::fallaEnSentencia(host ? bases.host() : bases.plataforma(), n);
            EXPECT_THROW(corre(bases, kLote), hostlib::Error);
            hostlib::Conexion::quitaFallas();

            // Every posted bonus has moved its customer's balance, and no other has.
            EXPECT_EQ(bases.filas(bases.host(),
                                  "select c.Clave from clientes c left join (select Clave, sum(Entrada-Salida) d "
                                  "from edoctapuntos where Usuario='PLUGIN' group by Clave) e on e.Clave=c.Clave "
                                  "where c.Puntos <> case c.Clave when '15' then 100 when '16' then 0 else 5 end "
                                  "+ coalesce(e.d, 0)"),
                      QList<QStringList>{});
            // A ticket is up whole or not at all, and only whole batches of tickets are up.
            QSet<QString> subidos;
            for (const QStringList& f :
                 bases.filas(bases.plataforma(), "select Ticket, count(*) from log_saldos where Ticket<>'' and "
                                                 "Ticket<>'506' group by Ticket")) {
                subidos.insert(f[0]);
                EXPECT_EQ(f[1], (f[0] == "501" || f[0] == "507") ? "2" : "1") << qPrintable(f[0]);
            }
            EXPECT_TRUE(prefijos.contains(subidos)) << qPrintable(QStringList(subidos.values()).join(','));
            const QString marcador = bases.valor(bases.host(), "select Valor from configura where Dato='UFS_Quirolan'");
            if (subidos != prefijos.last()) {
                EXPECT_EQ(marcador, QStringLiteral("2026-12-01"));
            }

            corre(bases, kLote);
            EXPECT_EQ(contenido(bases), esperado);
        }
    }
}

// The statements sent to each database do not grow with the rows: two thousand rows of each phase
// cost a handful of statements.
class VentasLotesSentencias : public FixtureVentas {
protected:
    struct Cuenta {
        qint64 host, plataforma;
    };
    Cuenta cuentaCon(const QString& base, const QString& sql) {
        bases.ejecuta(host(), QStringLiteral("delete from edoctapuntos; delete from tickets"));
        bases.ejecuta(plataforma(), QStringLiteral("delete from log_saldos"));
        ponMarcador(QStringLiteral("2026-12-01"));
        bases.ejecuta(base, sql);
        hostlib::Conexion::reiniciaCuentas();
        corre();
        return {hostlib::Conexion::sentenciasEnviadas(host()), hostlib::Conexion::sentenciasEnviadas(plataforma())};
    }
};

TEST_F(VentasLotesSentencias, DosMilFilasPorFaseSonPocasSentencias) {
    constexpr int kFilas = 2000;
    QStringList clientes, bonos, ajustes, tickets;
    for (int i = 1; i <= kFilas; ++i) {
        clientes << QStringLiteral("('%1', 'C', 0)").arg(i);
        bonos << QStringLiteral("(%1, 'abono', 5, '2026-12-10 08:00:00', 'BONO %1', 1)").arg(i);
        ajustes << QStringLiteral("('%1', 'AJUSTE %1', '2026-12-10', '09:00:00', 3, 0, 'ANA', 0)").arg(i);
        tickets << QStringLiteral("(%1, '2026-12-10', '10:00:00', '%1', 100, 'ANA', 5, %2, %3)")
                       .arg(i)
                       .arg(i % 2)
                       .arg(i % 3 == 0 ? 7 : 0);
    }
    bases.ejecuta(host(), "insert into clientes (Clave, Nombre, Puntos) values " + clientes.join(','));
    bases.ejecuta(host(), "insert into cupones (Id, Codigo) values (7, 'DOBLE')");

    // Bonuses down: the platform's one read, then phase 2 finds them all up in one lookup per batch.
    const Cuenta abajo = cuentaCon(plataforma(), "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, "
                                                 "Adicional) values " +
                                                     bonos.join(','));
    EXPECT_EQ(cuenta(host(), "edoctapuntos"), kFilas);
    EXPECT_EQ(saldo("2000"), "5.00");
    EXPECT_LE(abajo.plataforma, 4);
    EXPECT_LE(abajo.host, 20);

    const Cuenta ajustesArriba = cuentaCon(host(), "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, "
                                                   "Salida, Usuario, Ticket) values " +
                                                       ajustes.join(','));
    EXPECT_EQ(cuenta(plataforma(), "log_saldos"), kFilas);
    EXPECT_LE(ajustesArriba.plataforma, 12);
    EXPECT_LE(ajustesArriba.host, 5);

    const Cuenta ticketsArriba = cuentaCon(host(), "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, "
                                                   "Puntos, PuntosUsados, CpnId) values " +
                                                       tickets.join(','));
    EXPECT_EQ(cuenta(plataforma(), "log_saldos"), kFilas + kFilas / 2);
    EXPECT_EQ(bases.valor(plataforma(), "select count(*) from log_saldos where Promocion='DOBLE'"),
              QString::number(kFilas / 3));
    EXPECT_LE(ticketsArriba.plataforma, 12);
    EXPECT_LE(ticketsArriba.host, 10);
}

} // namespace
