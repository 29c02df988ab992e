// The link to a database dies in the middle of a job: the routine jobs through the real program
// (unattended) and the card reconciliation through its class. An uninterrupted run goes through
// relays that note where each statement ends in the bytes sent to each server; then, with the same
// data loaded again, lq_proxy cuts every connection to one server after a share of those bytes or
// right after a chosen statement. The job must stop with an error that names the database, leave
// no half-written row and no marker past unstored work, and a rerun once the link is back must end
// exactly where the uninterrupted run ended: nothing lost, nothing twice.
#include "GrabadorDeSentencias.h"
#include "ProgramaDePrueba.h"
#include "ProxyDePrueba.h"

#include <EntornoDePrueba.h>

#include <Error.h>
#include <clsLeerClientes.h>

#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

enum class Trabajo { Clientes, Ventas, Promociones, Tarjetas };
enum class Lado { Plataforma, Host };

// Where the link dies: after a share of the bytes the uninterrupted run sent to that server, or
// right after a statement of the job reached the server whole (nothing after it arrives). kFin is
// the job's last statement: the server may have run it, but its answer is lost, the hardest case
// for a job that must not count on what it did not see confirmed.
struct Caso {
    Lado lado;
    double parte = 0;           // share of the bytes, or kFin
    const char* tras = nullptr; // or: right after the statement that starts so
    int vez = 1;                // its vez-th time
};
constexpr double kFin = -1;
// What a connection sends last when it closes (COM_QUIT: a 4-byte header and the command).
constexpr quint64 kDespedida = 5;

// Job x side x cut point. Results of the platform arrive whole with the statement that asked for
// them, so a job that only reads the platform can lose it while opening it or while the rows
// come, and no later.
const QMap<Trabajo, QList<Caso>> kCasos = {
    {Trabajo::Clientes,
     {{Lado::Host, 0.5},
      {Lado::Host, 0, "INSERT INTO `clientes`", 2},
      {Lado::Host, kFin},
      {Lado::Plataforma, 0.5},
      {Lado::Plataforma, kFin}}},
    {Trabajo::Ventas,
     {{Lado::Host, 0.3},
      {Lado::Host, 0, "INSERT INTO `edoctapuntos`", 2},
      {Lado::Host, 0, "UPDATE clientes c JOIN", 1},
      {Lado::Host, 0.7},
      {Lado::Host, kFin},
      {Lado::Plataforma, 0.3},
      {Lado::Plataforma, 0, "INSERT INTO `log_saldos` (`id_cliente`,`Ticket`", 1},
      {Lado::Plataforma, 0, "INSERT INTO `log_saldos` (`id_cliente`,`Promocion`", 2},
      {Lado::Plataforma, kFin}}},
    {Trabajo::Promociones,
     {{Lado::Host, 0, "INSERT INTO `cupones`", 1},
      {Lado::Host, 0.5},
      {Lado::Host, 0, "UPDATE `configura`", 1},
      {Lado::Host, kFin},
      {Lado::Plataforma, kFin}}},
    {Trabajo::Tarjetas,
     {{Lado::Host, 0.5}, {Lado::Host, 0, "Update clientes", 100}, {Lado::Host, kFin}, {Lado::Plataforma, kFin}}},
};

QString nombreDe(Trabajo t) {
    switch (t) {
    case Trabajo::Clientes:
        return QStringLiteral("Leer clientes");
    case Trabajo::Ventas:
        return QStringLiteral("Grabar ventas");
    case Trabajo::Promociones:
        return QStringLiteral("Leer promociones");
    case Trabajo::Tarjetas:
        return QStringLiteral("Empatar números de tarjetas con clientes");
    }
    return {};
}

QString interruptorDe(Trabajo t) {
    switch (t) {
    case Trabajo::Clientes:
        return QStringLiteral("/c");
    case Trabajo::Ventas:
        return QStringLiteral("/v");
    case Trabajo::Promociones:
        return QStringLiteral("/p");
    case Trabajo::Tarjetas:
        break;
    }
    return {};
}

// The same data for the uninterrupted run and for every cut; a few thousand rows, so that the
// jobs store them in several batches. Dates hang on today, as the sales marker does.
struct Datos {
    QString host, plataforma;
};

Datos datosDe(Trabajo t) {
    switch (t) {
    case Trabajo::Clientes:
        return {QStringLiteral("insert into configura (Dato, Valor, Tipo) values ('UCL_Quirolan', '0', 'N');"
                               "insert into clientes (Clave, Nombre, ClaveAdicional, Puntos) "
                               "select seq * 20, concat('YA ESTABA ', seq), concat('H', seq), seq from seq_1_to_150"),
                QStringLiteral(
                    "insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, tel_casa, sms_cel, Calle, "
                    "numero_ext, numero_int, Colonia, Localidad, Estado, CP, fecha_registro) "
                    "select seq, concat('Nombre ', seq), if(seq % 7 = 0, null, concat('Peña ', seq)), "
                    "concat('tarjeta-', seq), concat('55', seq), concat('044', seq), concat('Calle de la O ', seq), "
                    "seq, if(seq % 3 = 0, null, 'b'), 'Centro', 'Mérida', 'Yucatán', lpad(seq, 5, '0'), "
                    "if(seq % 11 = 0, null, curdate() - interval (seq % 900) day) from seq_1_to_3200")};
    case Trabajo::Ventas:
        return {QStringLiteral(
                    "insert into configura (Dato, Valor, Tipo) values "
                    "('UFS_Quirolan', date_format(curdate() - interval 9 day, '%Y-%m-%d'), 'F');"
                    "insert into clientes (Clave, Nombre, Puntos) select seq, concat('CLIENTE ', seq), 0 "
                    "from seq_1_to_300;"
                    "insert into cupones (Id, IdRemoto, Codigo) select seq, seq, concat('CUPON', seq) "
                    "from seq_1_to_5;"
                    // Manual adjustments: the host's own, uploaded to the platform.
                    "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
                    "select 1 + seq % 300, concat('AJUSTE ', seq), curdate() - interval (seq % 10) day, "
                    "time_format(sec_to_time(seq * 37 % 86400), '%H:%i:%s'), if(seq % 2, seq % 30, 0), "
                    "if(seq % 2, 0, seq % 20), 'CAJERO', 0 from seq_1_to_1500;"
                    // Tickets: points earned, spent or both, some with a coupon, some without a usable
                    // customer key.
                    "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
                    "select seq, curdate() - interval (seq % 10) day, sec_to_time(seq * 13 % 86400), "
                    "if(seq % 50 = 0, '', if(seq % 97 = 0, 'X12', 1 + seq % 300)), seq * 1.5, 'CAJA', "
                    "if(seq % 3 = 0, 0, seq % 40 + 1), if(seq % 2 = 0, seq % 25 + 1, 0), "
                    "if(seq % 11 = 0, 1 + seq % 5, 0) from seq_1_to_3000"),
                QStringLiteral(
                    // Bonus points granted on the platform, to be posted in the host's statement.
                    "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional) "
                    "select 1 + seq % 300, if(seq % 4 = 0, 'cargo', 'Abono'), seq % 50 + 1, "
                    "timestamp(curdate() - interval (seq % 10) day, sec_to_time(seq * 7 % 86400)), "
                    "concat('BONO POR VISITA ', seq), 1 from seq_1_to_2200")};
    case Trabajo::Promociones:
        return {
            QStringLiteral("insert into configura (Dato, Valor, Tipo) values ('UPL_Quirolan', '0', 'N');"
                           "insert into cupones (IdRemoto, Codigo, Descripcion, Tipo, puntos) "
                           "select 9000 + seq, concat('VIEJO', seq), 'CUPON DE ANTES', 'P', seq from seq_1_to_30"),
            QStringLiteral("insert into promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, "
                           "fecha_inicio, fecha_limite) "
                           "select if(seq % 100 = 0, seq - 1, seq), concat('promo', seq), "
                           "concat('Promoción número ', seq), if(seq % 3 = 0, concat(seq % 5 + 1, 'x'), seq % 40), "
                           "(seq % 20) / 100, elt(seq % 3 + 1, 'puntos', 'Puntos y descuento', 'descuento'), "
                           "curdate() - interval (seq % 30) day, if(seq % 9 = 0, null, curdate() + interval 30 day) "
                           "from seq_1_to_2500")};
    case Trabajo::Tarjetas:
        return {QStringLiteral("insert into clientes (Clave, Nombre, ClaveAdicional) "
                               "select seq, concat('CLIENTE ', seq), if(seq % 17 = 0, null, concat('T', seq)) "
                               "from seq_1_to_3000"),
                QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) "
                               "select seq, concat('Cliente ', seq), if(seq % 13 = 0, null, "
                               "if(seq % 4 = 0, concat('NUEVA', seq), concat('T', seq))) from seq_1_to_3000")};
    }
    return {};
}

// Every table of both databases, each row as its fields joined by '|', sorted. Ids that the
// server hands out are left out: a rolled back insert uses some up, so a rerun numbers its rows
// differently from an uninterrupted run.
using Estado = QMap<QString, QStringList>;

Estado estadoDe(const BasesDePrueba& bases) {
    Estado estado;
    for (const auto& [lado, base] : {std::pair{QStringLiteral("host"), bases.host()},
                                     std::pair{QStringLiteral("plataforma"), bases.plataforma()}}) {
        QMap<QString, QStringList> columnas;
        for (const QStringList& c :
             bases.filas(base, QStringLiteral("select TABLE_NAME, COLUMN_NAME from information_schema.COLUMNS "
                                              "where TABLE_SCHEMA = database() and EXTRA not like '%auto_increment%' "
                                              "order by TABLE_NAME, ORDINAL_POSITION")))
            columnas[c.at(0)] << u'`' + c.at(1) + u'`';
        for (auto t = columnas.cbegin(); t != columnas.cend(); ++t) {
            QStringList filas;
            for (const QStringList& fila :
                 bases.filas(base, QStringLiteral("select %1 from `%2`").arg(t.value().join(u','), t.key())))
                filas << fila.join(u'|');
            std::sort(filas.begin(), filas.end());
            estado.insert(lado + u'.' + t.key(), filas);
        }
    }
    return estado;
}

// The rows that differ, a few of them, for the failure message.
QString diferencias(const Estado& esperado, const Estado& obtenido) {
    QStringList salida;
    QStringList tablas = esperado.keys() + obtenido.keys();
    tablas.removeDuplicates();
    for (const QString& tabla : tablas) {
        QStringList sobran = obtenido.value(tabla);
        QStringList faltan;
        for (const QString& fila : esperado.value(tabla))
            if (!sobran.removeOne(fila))
                faltan << fila;
        if (faltan.isEmpty() && sobran.isEmpty())
            continue;
        salida << QStringLiteral("%1: faltan %2, sobran %3").arg(tabla).arg(faltan.size()).arg(sobran.size());
        for (const QString& f : faltan.mid(0, 3))
            salida << QStringLiteral("  - ") + f;
        for (const QString& f : sobran.mid(0, 3))
            salida << QStringLiteral("  + ") + f;
    }
    return salida.join(u'\n');
}

// Rows that are in neither the state before the run nor the state after an uninterrupted one
// (a half-written row), or more often than in both (a row stored twice).
QStringList filasAjenas(const Estado& antes, const Estado& referencia, const Estado& ahora, const QString& salvo) {
    QStringList ajenas;
    for (auto t = ahora.cbegin(); t != ahora.cend(); ++t) {
        if (t.key() == salvo)
            continue;
        QMap<QString, int> cuenta;
        for (const QString& f : t.value())
            ++cuenta[f];
        for (auto f = cuenta.cbegin(); f != cuenta.cend(); ++f) {
            const int permitidas =
                std::max(antes.value(t.key()).count(f.key()), referencia.value(t.key()).count(f.key()));
            if (f.value() > permitidas)
                ajenas << QStringLiteral("%1: %2 (%3 veces)").arg(t.key(), f.key()).arg(f.value());
        }
    }
    return ajenas;
}

struct Resultado {
    bool termino = false; // the job ran to its end
    QString error;        // the log's line of the error, or the error the job class raised
    QString mensajes;     // everything logged, for failure messages
};

// Root reads and writes whatever the permissions say; without these two capabilities it meets them
// as any other account does.
QStringList sinPrivilegios() {
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--bounding-set"),
            QStringLiteral("-dac_override,-dac_read_search"), QStringLiteral("--")};
}

const QString kEspera = QStringLiteral("Segundos de espera de las bases de datos");

// Rows a job stores together, well under the few thousand of each job's data, so that a cut
// falls between batches, whatever the batch size the program ships with.
constexpr int kTamanoLote = 700;

class CortesTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    void SetUp() override { qputenv("LQ_TAMANO_LOTE", QByteArray::number(kTamanoLote)); }
    void TearDown() override { qunsetenv("LQ_TAMANO_LOTE"); }

    QString plat(const QString& tabla) const { return u'`' + bases.plataforma() + QStringLiteral("`.") + tabla; }
    QString host(const QString& tabla) const { return u'`' + bases.host() + QStringLiteral("`.") + tabla; }
    QString uno(const QString& sql) const { return bases.valor(bases.host(), sql); }

    // Both databases back to the data of the job, as before any run.
    void reinicia(const Datos& datos) {
        for (const QString& base : {bases.host(), bases.plataforma()}) {
            QStringList vaciar;
            for (const QStringList& t : bases.filas(base, QStringLiteral("show tables")))
                vaciar << QStringLiteral("truncate table `%1`").arg(t.first());
            bases.ejecuta(base, vaciar.join(u';'));
        }
        bases.ejecuta(bases.host(), datos.host);
        bases.ejecuta(bases.plataforma(), datos.plataforma);
    }

    // The program's settings and host installation in plain text (the program enciphers them on
    // every first run), pointed at these ports.
    void apunta(int puertoHost, int puertoPlataforma) {
        auto& lib = programa.lib;
        lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLPuerto"), QString::number(puertoHost),
                       programa.mcIni());
        const QString ini = programa.ini();
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Servidor"), ServidorDePrueba::servidor(), ini);
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Base de datos"), bases.plataforma(), ini);
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Usuario"), ServidorDePrueba::usuario(), ini);
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Puerto"), QString::number(puertoPlataforma), ini);
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), ServidorDePrueba::password(), ini);
        lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Info. encriptada"), QStringLiteral("N"), ini);
    }

    Resultado corre(Trabajo trabajo, int puertoHost, int puertoPlataforma) {
        Resultado r;
        if (trabajo == Trabajo::Tarjetas) {
            EntornoDePrueba t(bases);
            t.e.bAutomatico = true;
            t.e.iTamanoLote = kTamanoLote;
            t.e.oBdDLocal->cPuerto = QString::number(puertoHost);
            t.e.oBdDRemota->cPuerto = QString::number(puertoPlataforma);
            try {
                clsLeerClientes(t.e).ActualizarTarjetas();
                r.termino = !t.e.bFallaConexion;
            } catch (const hostlib::Error& error) {
                r.error = error.mensaje();
            }
            r.mensajes = t.log();
            if (r.error.isEmpty())
                r.error = r.mensajes.split(u'\n').filter(QStringLiteral("no se abrió la base de datos")).join(u'\n');
            return r;
        }
        QFile::remove(programa.rutaLog());
        apunta(puertoHost, puertoPlataforma);
        const Corrida c = programa.corre({interruptorDe(trabajo)});
        r.mensajes = c.log;
        for (const QString& linea : c.log.split(u'\n'))
            if (linea.contains(QStringLiteral("Error en ") + nombreDe(trabajo) + u':') ||
                linea.contains(QStringLiteral("no se abrió la base de datos")))
                r.error += linea;
        const QString fin = QStringLiteral("Fin de la corrida, estado de salida %1,").arg(c.codigo);
        EXPECT_TRUE(c.log.contains(fin)) << c.log.toStdString();
        // 4: ended, with rows skipped and named (the sales data has tickets of no platform customer).
        if (c.codigo == 0 || c.codigo == 4) {
            r.termino = c.log.contains(QStringLiteral("Termina: ") + nombreDe(trabajo));
            EXPECT_TRUE(r.termino) << c.log.toStdString();
        } else {
            EXPECT_EQ(c.codigo, 1) << c.log.toStdString();
        }
        return r;
    }

    // What must hold right after a cut, whatever the job had done by then.
    void revisaTrasElCorte(Trabajo trabajo, const Caso& caso, const Estado& antes, const Estado& referencia) {
        const Estado ahora = estadoDe(bases);
        // A balance goes through every sum on its way as the batches commit; it is checked below
        // against the statement rows instead.
        const QString acumulados = trabajo == Trabajo::Ventas ? QStringLiteral("host.clientes") : QString();
        const QStringList ajenas = filasAjenas(antes, referencia, ahora, acumulados);
        EXPECT_TRUE(ajenas.isEmpty()) << "half-written or doubled rows:\n"
                                      << ajenas.mid(0, 10).join(u'\n').toStdString();

        switch (trabajo) {
        case Trabajo::Clientes:
            // The marker may only stand on customers that are all in the host.
            EXPECT_EQ(uno(QStringLiteral("select count(*) from %1 p where p.id_cliente <= (select Valor from %2 where "
                                         "Dato = 'UCL_Quirolan') and not exists (select 1 from %3 h where h.Clave = "
                                         "cast(p.id_cliente as char))")
                              .arg(plat("clientes"), host("configura"), host("clientes"))),
                      "0")
                << "UCL_Quirolan passed customers that are not in the host";
            break;
        case Trabajo::Ventas:
            // A ticket is on the platform whole (its "ABONO" and its "CARGO") or not at all.
            EXPECT_EQ(uno(QStringLiteral("select count(*) from (select t.Venta from %1 t join %2 l on l.id_cliente = "
                                         "t.Cliente and l.Ticket = t.Venta group by t.Venta, t.Puntos, t.PuntosUsados "
                                         "having count(*) <> (t.Puntos <> 0) + (t.PuntosUsados <> 0)) x")
                              .arg(host("tickets"), plat("log_saldos"))),
                      "0")
                << "a ticket is on the platform by halves";
            // Every bonus row in the statement has moved its customer's balance, and no other did.
            EXPECT_EQ(uno(QStringLiteral("select count(*) from %1 c left join (select Clave, sum(Entrada - Salida) s "
                                         "from %2 where Usuario = 'PLUGIN' group by Clave) e on e.Clave = c.Clave "
                                         "where coalesce(c.Puntos, 0) <> coalesce(e.s, 0)")
                              .arg(host("clientes"), host("edoctapuntos"))),
                      "0")
                << "a bonus statement row without its balance adjustment";
            // Every ticket before the marker's day is on the platform.
            EXPECT_EQ(uno(QStringLiteral("select count(*) from %1 t where (t.Puntos <> 0 or t.PuntosUsados <> 0) and "
                                         "t.Cliente regexp '^[0-9]+$' and t.Fecha < (select Valor from %2 where Dato = "
                                         "'UFS_Quirolan') and not exists (select 1 from %3 l where l.id_cliente = "
                                         "t.Cliente and l.Ticket = t.Venta)")
                              .arg(host("tickets"), host("configura"), plat("log_saldos"))),
                      "0")
                << "UFS_Quirolan passed tickets that are not on the platform";
            break;
        case Trabajo::Promociones: {
            // The coupons and their marker change together, all or nothing; before the job's last
            // statement reached the host, nothing.
            const auto marcador = [](const Estado& e) {
                return e.value(QStringLiteral("host.configura")).filter(QRegularExpression(QStringLiteral("^UPL_")));
            };
            const auto cupones = [&](const Estado& e) {
                return Estado{{QStringLiteral("host.cupones"), e.value(QStringLiteral("host.cupones"))},
                              {QStringLiteral("host.configura UPL_Quirolan"), marcador(e)}};
            };
            if (caso.parte == kFin && caso.lado == Lado::Host)
                EXPECT_TRUE(cupones(ahora) == cupones(antes) || cupones(ahora) == cupones(referencia))
                    << diferencias(cupones(antes), cupones(ahora)).toStdString();
            else
                EXPECT_TRUE(cupones(ahora) == cupones(antes))
                    << "the coupons changed:\n"
                    << diferencias(cupones(antes), cupones(ahora)).toStdString();
            break;
        }
        case Trabajo::Tarjetas:
            // Each customer has its old card or its new one (checked by filasAjenas), nothing else.
            break;
        }
    }

    void pruebaLosCortes(Trabajo trabajo) {
        const Datos datos = datosDe(trabajo);
        reinicia(datos);
        const Estado antes = estadoDe(bases);

        // The uninterrupted run, through relays on both sides that note where each statement
        // ends; lq_proxy counts the same bytes on the host's side.
        Estado referencia;
        std::map<Lado, std::unique_ptr<GrabadorDeSentencias>> grabado;
        {
            for (Lado lado : {Lado::Host, Lado::Plataforma})
                grabado[lado] = std::make_unique<GrabadorDeSentencias>(ServidorDePrueba::puerto());
            ProxyDePrueba cuenta(QStringLiteral(LQ_PROXY), grabado[Lado::Host]->puerto());
            const Resultado r = corre(trabajo, cuenta.puerto(), grabado[Lado::Plataforma]->puerto());
            ASSERT_TRUE(r.termino) << r.mensajes.toStdString();
            ASSERT_EQ(cuenta.bytesAlServidor(), grabado[Lado::Host]->total());
            referencia = estadoDe(bases);
        }
        ASSERT_NE(referencia, antes);

        for (const Caso& caso : kCasos.value(trabajo)) {
            const QString cual = caso.lado == Lado::Host ? QStringLiteral("host") : QStringLiteral("plataforma");
            const GrabadorDeSentencias& grabador = *grabado[caso.lado];
            const quint64 total = grabador.total();
            quint64 corte = quint64(double(total) * caso.parte);
            QString donde = QStringLiteral("%1 de %2 bytes").arg(corte).arg(total);
            if (caso.parte == kFin) {
                corte = total - kDespedida;
                donde = QStringLiteral("su última sentencia");
            } else if (caso.tras) {
                corte = grabador.finDe(caso.tras, caso.vez);
                donde = QStringLiteral("la sentencia %1 número %2").arg(QString::fromUtf8(caso.tras)).arg(caso.vez);
                ASSERT_GT(corte, 0u) << "no such statement: " << caso.tras;
            }
            SCOPED_TRACE(
                QStringLiteral("%1, enlace con %2 cortado tras %3").arg(nombreDe(trabajo), cual, donde).toStdString());
            reinicia(datos);
            ProxyDePrueba proxy(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto(), corte);
            const int puertoHost = caso.lado == Lado::Host ? proxy.puerto() : ServidorDePrueba::puerto();
            const int puertoPlataforma = caso.lado == Lado::Plataforma ? proxy.puerto() : ServidorDePrueba::puerto();

            const Resultado cortada = corre(trabajo, puertoHost, puertoPlataforma);
            ASSERT_TRUE(proxy.esperaCorte()) << "the cut did not happen\n"
                                             << proxy.errores().toStdString() << cortada.mensajes.toStdString();
            EXPECT_FALSE(cortada.termino) << cortada.mensajes.toStdString();
            // The error says which database was lost, and never the password.
            const QString base = caso.lado == Lado::Host ? bases.host() : bases.plataforma();
            EXPECT_TRUE(cortada.error.contains(
                QStringLiteral("%1:%2/%3").arg(ServidorDePrueba::servidor()).arg(proxy.puerto()).arg(base)))
                << cortada.mensajes.toStdString();
            EXPECT_FALSE(cortada.mensajes.contains(ServidorDePrueba::password()));
            revisaTrasElCorte(trabajo, caso, antes, referencia);

            proxy.sigue();
            const Resultado otra = corre(trabajo, puertoHost, puertoPlataforma);
            EXPECT_TRUE(otra.termino) << otra.mensajes.toStdString();
            const Estado final = estadoDe(bases);
            EXPECT_TRUE(final == referencia) << "the rerun differs from an uninterrupted run:\n"
                                             << diferencias(referencia, final).toStdString();
        }
    }
};

TEST_F(CortesTest, LeerClientes) {
    pruebaLosCortes(Trabajo::Clientes);
}

TEST_F(CortesTest, GrabarVentas) {
    pruebaLosCortes(Trabajo::Ventas);
}

TEST_F(CortesTest, LeerPromociones) {
    pruebaLosCortes(Trabajo::Promociones);
}

TEST_F(CortesTest, ActualizarTarjetas) {
    pruebaLosCortes(Trabajo::Tarjetas);
}

// A server that stops answering in the middle of "Grabar ventas" (the relay hangs: the link stays
// open and nothing moves, as with a stopped mariadbd): the run ends by itself within the configured
// wait, with status 1, a log line naming server, database and the statement that waited, and the
// lock released; nothing is half-stored, and once the server is back a rerun ends where an
// uninterrupted run ends.
TEST_F(CortesTest, UnServidorQueDejaDeResponderTerminaLaCorridaATiempo) {
    constexpr int kSegundos = 3;
    const Datos datos = datosDe(Trabajo::Ventas);
    reinicia(datos);
    const Estado antes = estadoDe(bases);
    std::map<Lado, quint64> bytes;
    Estado referencia;
    {
        ProxyDePrueba host(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto());
        ProxyDePrueba plataforma(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto());
        const Resultado r = corre(Trabajo::Ventas, host.puerto(), plataforma.puerto());
        ASSERT_TRUE(r.termino) << r.mensajes.toStdString();
        bytes[Lado::Host] = host.bytesAlServidor();
        bytes[Lado::Plataforma] = plataforma.bytesAlServidor();
        referencia = estadoDe(bases);
    }
    for (Lado lado : {Lado::Host, Lado::Plataforma}) {
        for (double parte : {0.4, 0.8}) {
            const QString base = lado == Lado::Host ? bases.host() : bases.plataforma();
            SCOPED_TRACE(QStringLiteral("%1 congelado tras %2 de sus bytes").arg(base).arg(parte).toStdString());
            reinicia(datos);
            ProxyDePrueba proxy(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto(),
                                quint64(double(bytes[lado]) * parte), true);
            const int puertoHost = lado == Lado::Host ? proxy.puerto() : ServidorDePrueba::puerto();
            const int puertoPlataforma = lado == Lado::Plataforma ? proxy.puerto() : ServidorDePrueba::puerto();
            QFile::remove(programa.rutaLog());
            apunta(puertoHost, puertoPlataforma);
            programa.lib.EscribeIni(CarpetaDePrograma::kConfiguracion, kEspera, QString::number(kSegundos),
                                    programa.ini());

            std::unique_ptr<QProcess> p = programa.inicia({QStringLiteral("/v")});
            QElapsedTimer desdeQueSeCongelo;
            while (!proxy.congelado() && p->state() == QProcess::Running)
                p->waitForFinished(20);
            desdeQueSeCongelo.start();
            ASSERT_TRUE(proxy.congelado()) << "the relay never hung\n" << programa.log().toStdString();
            ASSERT_TRUE(p->waitForFinished(60000)) << "the run still waits\n" << programa.log().toStdString();
            const qint64 ms = desdeQueSeCongelo.elapsed();
            const QString log = programa.log();
            EXPECT_EQ(p->exitCode(), 1) << log.toStdString();
            EXPECT_LE(ms, (kSegundos + 2) * 1000) << log.toStdString();
            EXPECT_TRUE(log.contains(
                QStringLiteral("%1:%2/%3").arg(ServidorDePrueba::servidor()).arg(proxy.puerto()).arg(base)))
                << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("no respondió en %1 segundos").arg(kSegundos)))
                << log.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("Fin de la corrida, estado de salida 1"))) << log.toStdString();
            EXPECT_FALSE(QFile::exists(programa.rutaCandado()));

            // The relay is restarted: the server sees the link go and undoes what was not committed.
            proxy.corta();
            for (int i = 0;
                 i < 200 && uno(QStringLiteral("select count(*) from information_schema.PROCESSLIST where DB "
                                               "in ('%1', '%2') and ID <> connection_id()")
                                    .arg(bases.host(), bases.plataforma())) != "0";
                 ++i)
                QTest::qWait(50);
            EXPECT_TRUE(filasAjenas(antes, referencia, estadoDe(bases), QStringLiteral("host.clientes")).isEmpty());
            proxy.sigue();

            const Resultado otra = corre(Trabajo::Ventas, puertoHost, puertoPlataforma);
            EXPECT_TRUE(otra.termino) << otra.mensajes.toStdString();
            const Estado final = estadoDe(bases);
            EXPECT_TRUE(final == referencia) << "the rerun differs from an uninterrupted run:\n"
                                             << diferencias(referencia, final).toStdString();
        }
    }
}

// Two "/v" runs started together, 0 to 0.5 s apart, on the same databases: from one program folder
// where no lock file can be created, and from two folders. Never do both work at once: whatever
// the timing, the databases end as after one run (no bonus, adjustment or ticket twice), and a run
// that is kept out ends with status 3 naming who holds the host database's lock.
TEST_F(CortesTest, DosCorridasALaVezNuncaTrabajanJuntas) {
    const Datos datos = datosDe(Trabajo::Ventas);
    reinicia(datos);
    {
        const Resultado r = corre(Trabajo::Ventas, ServidorDePrueba::puerto(), ServidorDePrueba::puerto());
        ASSERT_TRUE(r.termino) << r.mensajes.toStdString();
    }
    const Estado referencia = estadoDe(bases);
    CarpetaDePrograma otraCarpeta{bases};
    // Over a slow link to the host each job lasts seconds: the runs overlap for certain, beyond the
    // short wait a run gives a lock that is being let go.
    ProxyDePrueba lento(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto(), 0, false, 40);
    for (CarpetaDePrograma* c : {&programa, &otraCarpeta})
        c->lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLPuerto"), QString::number(lento.puerto()),
                          c->mcIni());
    for (bool mismaCarpeta : {true, false}) {
        int rechazos = 0;
        for (int retraso : {0, 250, 500}) {
            SCOPED_TRACE(QStringLiteral("%1, %2 ms después")
                             .arg(mismaCarpeta ? "la misma carpeta sin LealtadQuirolan.lock posible" : "dos carpetas")
                             .arg(retraso)
                             .toStdString());
            reinicia(datos);
            QFile::remove(programa.rutaLog());
            const CarpetaDePrograma& segunda = mismaCarpeta ? programa : otraCarpeta;
            if (mismaCarpeta) {
                // The log is there already; the folder takes no new file.
                QFile(programa.rutaLog()).open(QIODevice::WriteOnly);
                programa.envoltura = sinPrivilegios();
                ASSERT_EQ(::chmod(QFile::encodeName(programa.ruta()).constData(), 0500), 0);
            }
            std::unique_ptr<QProcess> a = programa.inicia({QStringLiteral("/v")});
            QTest::qWait(retraso);
            std::unique_ptr<QProcess> b = segunda.inicia({QStringLiteral("/v")});
            // One may be over already (waitForFinished is false then).
            const auto termina = [](QProcess& p) {
                return p.state() == QProcess::NotRunning || p.waitForFinished(120000);
            };
            const bool terminaron = termina(*a) & termina(*b);
            ::chmod(QFile::encodeName(programa.ruta()).constData(), 0700);
            programa.envoltura.clear();
            ASSERT_TRUE(terminaron);
            const QString log = programa.log() + (mismaCarpeta ? QString() : otraCarpeta.log());
            const QString errores = QString::fromLocal8Bit(a->readAllStandardError() + b->readAllStandardError());
            if (mismaCarpeta) {
                EXPECT_TRUE(log.contains(QStringLiteral("No se pudo crear %1").arg(programa.rutaCandado())))
                    << log.toStdString();
            }
            // Done is 0, or 4 when the sales data's tickets of no platform customer were skipped.
            const auto termino = [](const QProcess* p) { return p->exitCode() == 0 || p->exitCode() == 4; };
            for (QProcess* p : {a.get(), b.get()}) {
                EXPECT_TRUE(termino(p) || p->exitCode() == 3) << errores.toStdString();
                rechazos += p->exitCode() == 3;
            }
            EXPECT_TRUE(termino(a.get()) || termino(b.get())) << errores.toStdString();
            if (a->exitCode() == 3 || b->exitCode() == 3) {
                EXPECT_TRUE(errores.contains(QStringLiteral("otra corrida de LealtadQuirolan ya ejecuta un trabajo con "
                                                            "la base de datos %1:%2/%3")
                                                 .arg(ServidorDePrueba::servidor())
                                                 .arg(lento.puerto())
                                                 .arg(bases.host())) &&
                            errores.contains(QStringLiteral("tomado por la conexión ")))
                    << errores.toStdString();
            }
            const Estado final = estadoDe(bases);
            EXPECT_TRUE(final == referencia) << "two runs together differ from one run:\n"
                                             << diferencias(referencia, final).toStdString();
        }
        // Started together, one was kept out (a run that ends within the other's short wait for
        // the lock lets it work after it, which is as safe).
        EXPECT_GT(rechazos, 0) << (mismaCarpeta ? "la misma carpeta" : "dos carpetas");
    }
}

} // namespace
