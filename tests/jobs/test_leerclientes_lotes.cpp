#include <BasesDePrueba.h>
#include <EntornoDePrueba.h>

#include <Conexion.h>
#include <CargaDesde.h>
#include <CosturasDePrueba.h>
#include <Error.h>
#include <clsLeerClientes.h>

#include <ImprimeTextos.h>
#include <ProxyDePrueba.h>

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

// Readable texts in failure messages.
namespace {

const QList<int> kTamanos = {1, 2, 3, 1000};

// The host's customers; of the date only the day, since a date left to the installations'
// default is the moment of the insert.
const QString kClientes = QStringLiteral(
    "select Clave, Nombre, ClaveAdicional, Telefono1, Telefono2, Calle, NumExterior, NumInterior, Colonia, Localidad, "
    "Estado, CP, cast(FechaRegistro as date), Puntos from clientes order by Clave");

// Everything the import can leave behind in the host.
struct Estado {
    QList<QList<QStringList>> tablas;
    QStringList progresos;
    QString bitacora;
    bool operator==(const Estado&) const = default;
};

Estado estado(const BasesDePrueba& bases, const EntornoDePrueba& t) {
    Estado r;
    r.tablas << bases.filas(bases.host(), kClientes)
             << bases.filas(bases.host(), QStringLiteral("select Dato, Valor from configura order by Dato"));
    r.progresos = t.pantalla.progresos;
    // The job's count lines, without the time stamp.
    for (const QString& linea : t.log().split(u'\n'))
        for (const QString& trabajo :
             {QStringLiteral("Leer clientes:"), QStringLiteral("Empatar números de tarjetas con clientes:")})
            if (const auto i = linea.indexOf(trabajo); i >= 0)
                r.bitacora += linea.mid(i) + u'\n';
    return r;
}

QStringList claves(const BasesDePrueba& bases) {
    QStringList r;
    for (const auto& fila : bases.filas(bases.host(), QStringLiteral("select Clave from clientes order by Clave")))
        r << fila.first();
    return r;
}

QString marcador(const BasesDePrueba& bases) {
    return bases.valor(bases.host(), QStringLiteral("select Valor from configura where Dato = 'UCL_Quirolan'"));
}

// Seven platform rows as the server delivers them (no primary key: insertion order, an id twice):
// 30, 10, 10, 45, 40, 25, 7. The host already has 25, and "7 ", which the host's collation takes
// for 7. With batches of 3 the boundaries fall at 30 10 10 | 45 40 25 | 7; with 2 the repeated 10
// straddles one.
void datos(const BasesDePrueba& bases) {
    bases.ejecuta(bases.host(), QStringLiteral("insert into configura (Dato, Valor, Tipo, Descripcion) values "
                                               "('UCL_Quirolan', '0', 'N', 'Ultimo cliente leído, Quirolan') "
                                               "on duplicate key update Valor = values(Valor)"));
    bases.ejecuta(bases.host(), QStringLiteral("insert into clientes (Clave, Nombre, ClaveAdicional) values "
                                               "('25', 'YA ESTABA', 'T25'), ('7 ', 'CON BLANCO', null)"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("alter table clientes modify id_cliente int not null, drop primary key"));
    bases.ejecuta(bases.plataforma(), QStringLiteral(R"(
insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, tel_casa, Calle, numero_ext, numero_int, sms_cel,
                      Colonia, Localidad, Estado, CP, fecha_registro) values
 (30, 'José', 'Peña', 'AbC-30', '55 12', 'av. reforma', '12-b', 'depto ñ', '044', 'centro', 'cdmx', 'méxico',
  '06000', '2024-03-05'),
 (10, 'Ana', null, null, null, null, null, null, null, null, null, null, null, null),
 (10, 'Otra Ana', 'segunda', 'T10-B', null, null, null, null, null, null, null, null, null, '2020-01-01'),
 (45, 'O''Brien', 'back\\slash', 'it''s', null, null, null, null, null, null, null, null, null, null),
 (40, repeat('a', 100), repeat('b', 30), 'abcdefghijKLMNOPQRSTuvwxy', null, null, null, null, null, null, null,
  null, null, '2025-12-31'),
 (25, 'Cambiado', null, 'nueva', null, null, null, null, null, null, null, null, null, null),
 (7, null, 'Siete', null, null, null, null, null, null, null, null, null, null, null))"));
}

Estado corre(int tamano, const std::function<void(const BasesDePrueba&)>& preparacion = {}) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    t.e.iTamanoLote = tamano;
    datos(bases);
    if (preparacion)
        preparacion(bases);
    clsLeerClientes(t.e).LeerClientes();
    return estado(bases, t);
}

} // namespace

// Wherever the batch boundaries fall, the host ends as the one-row-at-a-time run leaves it.
TEST(LeerClientesPorLotes, CadaTamanoDeLoteEscribeLoMismoQueFilaPorFila) {
    const Estado filaPorFila = corre(1);
    ASSERT_EQ(filaPorFila.tablas[0].size(), 6);
    EXPECT_EQ(filaPorFila.bitacora, "Leer clientes: leídos 7, insertados 4, existentes 3, omitidos 0\n");
    EXPECT_EQ(filaPorFila.progresos.size(), 7);
    EXPECT_TRUE(filaPorFila.tablas[1].contains(QStringList({"UCL_Quirolan", "7"})));

    for (int tamano : kTamanos) {
        SCOPED_TRACE(tamano);
        EXPECT_EQ(corre(tamano), filaPorFila);
    }
}

// The first row of a repeated id is the one stored, and what the host had is never touched.
TEST(LeerClientesPorLotes, UnIdRepetidoGuardaSuPrimeraFila) {
    for (int tamano : kTamanos) {
        SCOPED_TRACE(tamano);
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        t.e.iTamanoLote = tamano;
        datos(bases);

        clsLeerClientes(t.e).LeerClientes();

        // No date given: the column's default (NULL, or the day of the insert on installations).
        EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("select Clave, Nombre, ClaveAdicional, "
                                                           "if(FechaRegistro is null or date(FechaRegistro) = "
                                                           "current_date, 'omision', FechaRegistro) from clientes "
                                                           "where Clave in ('10', '25', '7') order by Clave")),
                  QList<QStringList>({{"10", "ANA ", "", "omision"},
                                      {"25", "YA ESTABA", "T25", "omision"},
                                      {"7 ", "CON BLANCO", "<NULL>", "omision"}}));
    }
}

namespace {

void fallaEnCadaSentencia() {
    const int tamano = 3;
    const Estado completo = corre(tamano);
    // What the host holds after each whole batch: 30 10 10 | 45 40 25 | 7.
    const QList<QStringList> trasCadaLote = {
        {"25", "7 "}, {"10", "25", "30", "7 "}, {"10", "25", "30", "40", "45", "7 "}};

    struct Caso {
        bool enLaPlataforma;
        int sentencia;
    };
    QList<Caso> casos = {{true, 1}};
    for (int n = 1; n <= 60; ++n)
        casos.append({false, n});

    QSet<int> lotesGuardados;
    bool terminoSinFalla = false;
    for (const Caso& c : casos) {
        SCOPED_TRACE(QStringLiteral("%1, sentencia %2")
                         .arg(c.enLaPlataforma ? QStringLiteral("plataforma") : QStringLiteral("host"))
                         .arg(c.sentencia)
                         .toStdString());
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        t.e.iTamanoLote = tamano;
        datos(bases);

        hostlib::Conexion::fallaEnSentencia(c.enLaPlataforma ? bases.plataforma() : bases.host(), c.sentencia);
        bool fallo = false;
        try {
            clsLeerClientes(t.e).LeerClientes();
        } catch (const hostlib::Error&) {
            fallo = true;
        }
        hostlib::Conexion::quitaFallas();

        if (!fallo) {
            // Past the run's last statement.
            EXPECT_EQ(estado(bases, t), completo);
            terminoSinFalla = true;
            break;
        }
        EXPECT_FALSE(t.pantalla.espera);
        const auto lote = trasCadaLote.indexOf(claves(bases));
        EXPECT_NE(lote, -1) << "a batch was stored in part: " << claves(bases).join(u',').toStdString();
        lotesGuardados.insert(lote);
        // The marker moves only once every batch is stored (a failure while it is written may
        // leave it written).
        const bool todoGuardado = lote == trasCadaLote.size() - 1;
        const QString marcadorTrasLaFalla = marcador(bases);
        if (!todoGuardado || marcadorTrasLaFalla != "7") {
            EXPECT_EQ(marcadorTrasLaFalla, "0");
        }

        clsLeerClientes(t.e).LeerClientes();
        EXPECT_EQ(bases.filas(bases.host(), kClientes), completo.tablas[0]);
        // From a written marker the rerun reads the rows delivered before 7 and ends on the last.
        EXPECT_EQ(marcador(bases), marcadorTrasLaFalla == "0" ? "7" : "25");
    }
    EXPECT_TRUE(terminoSinFalla);
    EXPECT_EQ(lotesGuardados, QSet<int>({0, 1, 2})) << "failures reached every batch";
}

} // namespace

// A failure at any statement of the run: the batches stored before it stay, nothing of the
// interrupted batch is stored, the marker does not move, and a rerun ends as an uninterrupted run.
// The same whether the host takes the rows as statements or loaded from memory.
TEST(LeerClientesPorLotes, UnaFallaEnCualquierSentenciaNoDejaMediasTintas) {
    for (const qsizetype cargaDesde : {hostlib::CosturasDePrueba::kFilasParaCargar, qsizetype(1)}) {
        SCOPED_TRACE(cargaDesde == 1 ? "cargando desde memoria" : "con sentencias");
        const CargaDesde carga(cargaDesde);
        fallaEnCadaSentencia();
    }
}

// The host's link cut anywhere in a run whose batches are loaded from memory (amid the rows, the
// statements around them, the commit): only whole batches stay, the marker does not pass what is
// missing, and a rerun ends as an uninterrupted run.
TEST(LeerClientesPorLotes, UnCorteDelEnlaceEnUnaCargaNoDejaMediasTintas) {
    const CargaDesde carga(1);
    const int tamano = 3;
    const Estado completo = corre(tamano);
    const QList<QStringList> trasCadaLote = {
        {"25", "7 "}, {"10", "25", "30", "7 "}, {"10", "25", "30", "40", "45", "7 "}};
    const auto prepara = [&](const BasesDePrueba& bases, EntornoDePrueba& t, int puerto) {
        t.e.iTamanoLote = tamano;
        t.e.oBdDLocal->cPuerto = QString::number(puerto);
        datos(bases);
    };
    quint64 total = 0;
    {
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        ProxyDePrueba cuenta(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto());
        prepara(bases, t, cuenta.puerto());
        clsLeerClientes(t.e).LeerClientes();
        total = cuenta.bytesAlServidor();
    }
    QSet<qsizetype> lotes;
    for (int parte = 1; parte < 24; ++parte) {
        const quint64 corte = total * quint64(parte) / 24;
        SCOPED_TRACE(QStringLiteral("cortado tras %1 de %2 bytes").arg(corte).arg(total).toStdString());
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        ProxyDePrueba proxy(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto(), corte);
        prepara(bases, t, proxy.puerto());
        try {
            clsLeerClientes(t.e).LeerClientes();
        } catch (const hostlib::Error&) {
        }
        ASSERT_TRUE(proxy.esperaCorte());
        const qsizetype lote = trasCadaLote.indexOf(claves(bases));
        EXPECT_NE(lote, -1) << "a batch was stored in part: " << claves(bases).join(u',').toStdString();
        lotes.insert(lote);
        if (marcador(bases) != "7") {
            EXPECT_EQ(marcador(bases), "0");
        }
        proxy.sigue();
        clsLeerClientes(t.e).LeerClientes();
        EXPECT_EQ(bases.filas(bases.host(), kClientes), completo.tablas[0]);
    }
    EXPECT_TRUE(lotes.contains(0) && lotes.contains(1)) << "the cuts reached the batches";
}

// A row the host refuses is skipped and named, whatever the batch size; every other row is stored
// and the marker moves as it would have.
TEST(LeerClientesPorLotes, UnaFilaRechazadaSeOmiteConCualquierTamanoDeLote) {
    const Estado completo = corre(1);
    QStringList sinEl40;
    for (const QStringList& fila : completo.tablas[0])
        if (fila.first() != QStringLiteral("40"))
            sinEl40 << fila.first();
    for (int tamano : kTamanos) {
        SCOPED_TRACE(tamano);
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        t.e.iTamanoLote = tamano;
        datos(bases);
        bases.ejecuta(bases.host(),
                      QStringLiteral("alter table clientes add constraint rechaza_40 check (Clave <> '40')"));

        clsLeerClientes(t.e).LeerClientes();

        EXPECT_EQ(claves(bases), sinEl40);
        EXPECT_EQ(marcador(bases), "7");
        EXPECT_EQ(t.e.iFilasOmitidas, 1);
        EXPECT_TRUE(t.log().contains(QStringLiteral("fila omitida de clientes (Clave 40)"))) << qPrintable(t.log());
    }
}

// Statements sent for 2,000 customers: the platform gets the one reading query, the host a few
// per batch (lookup, begin, insert, commit) besides the marker.
TEST(LeerClientesPorLotes, LasSentenciasNoCrecenConLasFilas) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    datos(bases);
    bases.ejecuta(bases.plataforma(), QStringLiteral("delete from clientes"));
    bases.ejecuta(bases.plataforma(), QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) "
                                                     "select seq, concat('Cliente ', seq), concat('T', seq) "
                                                     "from seq_1_to_2000"));
    const qint64 plataforma = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
    const qint64 host = hostlib::Conexion::sentenciasEnviadas(bases.host());

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select count(*) from clientes")), "2000");
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 2000, insertados 1998, existentes 2")));
    EXPECT_EQ(t.pantalla.progresos.size(), 2000);
    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.plataforma()) - plataforma, 2);
    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.host()) - host, 12);

    // The card reconciliation over the same customers, three of them changed on the platform.
    bases.ejecuta(bases.plataforma(), QStringLiteral("update clientes set Tarjeta = concat('N', id_cliente) "
                                                     "where id_cliente in (2, 999, 1500)"));
    const qint64 plataforma2 = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
    const qint64 host2 = hostlib::Conexion::sentenciasEnviadas(bases.host());

    clsLeerClientes(t.e).ActualizarTarjetas();

    EXPECT_TRUE(t.log().contains(
        QStringLiteral("Empatar números de tarjetas con clientes: leídos 2000, tarjetas actualizadas 3")));
    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.plataforma()) - plataforma2, 2);
    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.host()) - host2, 2 + 3);
}

// The card reconciliation in batches: the same cards, updates and counts as one row at a time,
// a repeated id included (its second row compares with the card its first row stored).
TEST(ActualizarTarjetasPorLotes, CadaTamanoDeLoteActualizaLoMismoQueFilaPorFila) {
    const auto tarjetas = [](int tamano) {
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        t.e.iTamanoLote = tamano;
        bases.ejecuta(bases.plataforma(),
                      QStringLiteral("alter table clientes modify id_cliente int not null, drop primary key"));
        bases.ejecuta(bases.plataforma(),
                      QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) values "
                                     "(1, 'a', 'UNO'), (2, 'b', 'DOS'), (3, 'c', 'A'), (3, 'c2', 'B'), "
                                     "(4, 'd', 'X'), (4, 'd2', 'Y'), (5, 'e', null), (6, 'f', 'SEIS')"));
        bases.ejecuta(bases.host(), QStringLiteral("insert into clientes (Clave, ClaveAdicional) values "
                                                   "('1', 'UNO'), ('2', 'viejo'), ('3', 'A'), ('4', 'Z'), "
                                                   "('5', 'CINCO'), ('6 ', 'seis'), ('06', 'no')"));
        bases.ejecuta(bases.host(), QStringLiteral("create table actualizaciones (n int not null)"));
        bases.ejecuta(bases.host(), QStringLiteral("insert into actualizaciones values (0)"));
        bases.ejecuta(bases.host(), QStringLiteral("create trigger cuenta after update on clientes "
                                                   "for each row update actualizaciones set n = n + 1"));

        clsLeerClientes(t.e).ActualizarTarjetas();

        Estado r = estado(bases, t);
        r.tablas << bases.filas(bases.host(), QStringLiteral("select n from actualizaciones"))
                 << bases.filas(bases.host(), QStringLiteral("select Clave, ClaveAdicional from clientes "
                                                             "order by Clave"));
        return r;
    };

    const Estado filaPorFila = tarjetas(1);
    EXPECT_EQ(filaPorFila.tablas[3],
              QList<QStringList>(
                  {{"06", "no"}, {"1", "UNO"}, {"2", "DOS"}, {"3", "B"}, {"4", "Y"}, {"5", ""}, {"6 ", "SEIS"}}));
    EXPECT_EQ(filaPorFila.tablas[2], QList<QStringList>({{"6"}}));
    EXPECT_EQ(filaPorFila.bitacora,
              "Empatar números de tarjetas con clientes: leídos 8, tarjetas actualizadas 6, omitidos 0\n");
    for (int tamano : kTamanos) {
        SCOPED_TRACE(tamano);
        EXPECT_EQ(tarjetas(tamano), filaPorFila);
    }
}
