// The record of runs and "--estado" through the real executable: a sequence of runs (complete,
// failing, skipping rows) and what --estado says after each, and runs killed at every moment,
// which must never leave half a line in the record.
#include "ProgramaDePrueba.h"

#include <RegistroDeCorridas.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class EstadoTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString rutaRegistro() const { return programa.archivo(RegistroDeCorridas::kNombre); }
    QByteArray registro() const {
        QFile f(rutaRegistro());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The record's lines, each of which must be a whole run.
    QList<QJsonObject> lineas() const {
        QList<QJsonObject> l;
        const QByteArray todo = registro();
        EXPECT_TRUE(todo.isEmpty() || todo.endsWith('\n')) << todo.right(200).toStdString();
        for (const QByteArray& linea : todo.split('\n')) {
            if (linea.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(linea, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << linea.toStdString();
            EXPECT_TRUE(CorridaDelRegistro::deJson(doc.object()).has_value()) << linea.toStdString();
            l << doc.object();
        }
        return l;
    }
    Corrida estado(bool json = false) const {
        QStringList argumentos = {QStringLiteral("--estado")};
        if (json)
            argumentos << QStringLiteral("--json");
        return programa.corre(argumentos);
    }
};

TEST_F(EstadoTest, CadaCorridaDejaSuLineaYElEstadoLaJuzga) {
    siembra(bases, {},
            QStringLiteral("insert into clientes (id_cliente, Nombre) values (20, 'VEINTE'), (21, 'VEINTIUNO'), "
                           "(22, 'VEINTIDÓS')"));
    const QStringList rutina = {QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")};

    // Before any run: unknown.
    Corrida e = estado();
    EXPECT_EQ(e.codigo, 3) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.startsWith("DESCONOCIDO: No hay registro de corridas todavía")) << e.salida.toStdString();

    // A complete run: its line carries the counts its jobs logged, the databases, no secret.
    const Corrida completa = programa.corre(rutina);
    ASSERT_EQ(completa.codigo, 0) << completa.errores.toStdString();
    QList<QJsonObject> l = lineas();
    ASSERT_EQ(l.size(), 1);
    const QJsonObject primera = l[0];
    EXPECT_EQ(primera.value("estado").toInt(), 0);
    EXPECT_EQ(primera.value("interruptores").toString(), "/c /v /p");
    EXPECT_EQ(primera.value("version").toString(), "LealtadQuirolan " LQ_VERSION);
    EXPECT_EQ(primera.value("bases").toObject().value("local").toObject().value("base").toString(), bases.host());
    EXPECT_EQ(primera.value("bases").toObject().value("remota").toObject().value("base").toString(),
              bases.plataforma());
    const QJsonObject clientes = primera.value("trabajos").toArray().at(0).toObject();
    EXPECT_EQ(clientes.value("interruptor").toString(), "/c");
    EXPECT_EQ(clientes.value("resultado").toString(), "terminado");
    EXPECT_EQ(clientes.value("leidos").toInt(), 3);
    EXPECT_EQ(clientes.value("guardados").toInt(), 3);
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select count(*) from clientes")).toInt(), 4);
    EXPECT_TRUE(completa.log.contains("Leer clientes: leídos 3, insertados 3, existentes 0, omitidos 0"));
    EXPECT_FALSE(registro().contains(ServidorDePrueba::password().toUtf8()));
    EXPECT_EQ(QFile::permissions(rutaRegistro()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    e = estado();
    EXPECT_EQ(e.codigo, 0) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.startsWith("BIEN: Última sincronización completa hace 0 min")) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.contains("Leer clientes (/c): última corrida completa el ")) << e.salida.toStdString();

    // Failing runs: the host database is not there. The reason is the log's line.
    const QString conf = CarpetaDePrograma::kConfiguracion;
    const QString base = QStringLiteral("Base de datos a usar");
    programa.lib.EscribeIni(conf, base, bases.host() + QStringLiteral("_no_existe"), programa.ini());
    const QList<std::pair<int, const char*>> tras = {{1, "AVISO: la última corrida falló"},
                                                     {1, "AVISO: 2 corridas fallidas seguidas"},
                                                     {2, "CRÍTICO: 3 corridas fallidas seguidas"}};
    for (const auto& [codigo, dice] : tras) {
        const Corrida falla = programa.corre(rutina);
        ASSERT_EQ(falla.codigo, 1) << falla.errores.toStdString();
        const auto antes = programa.archivos();
        e = estado();
        EXPECT_EQ(e.codigo, codigo) << e.salida.toStdString();
        EXPECT_TRUE(e.salida.startsWith(QString::fromUtf8(dice))) << e.salida.toStdString();
        EXPECT_TRUE(e.salida.contains("estado 1: Leer clientes: no se abrió la base de datos local: "))
            << e.salida.toStdString();
        EXPECT_TRUE(e.salida.contains(bases.host() + QStringLiteral("_no_existe"))) << e.salida.toStdString();
        EXPECT_TRUE(e.errores.isEmpty()) << e.errores.toStdString();
        // It wrote nothing: no log line, no settings, no record.
        EXPECT_EQ(programa.archivos(), antes);
    }

    // The host again; a ticket whose customer key is no platform id (passed for good: it does not
    // wait) and one the platform refuses (it waits for the next run).
    programa.lib.EscribeIni(conf, base, bases.host(), programa.ini());
    bases.ejecuta(bases.host(),
                  QStringLiteral("insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, "
                                 "PuntosUsados, CpnId) values (101, '2026-12-01', '13:45:10', 'AB-1', 10, 'ANA', 5, "
                                 "0, 0), (102, '2026-12-01', '13:50:00', '20', 10, 'ANA', 5, 0, 0)"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("alter table log_saldos add constraint rechaza_102 check (Ticket <> '102')"));
    const Corrida conOmisiones = programa.corre(rutina);
    ASSERT_EQ(conOmisiones.codigo, 4) << conOmisiones.errores.toStdString();
    e = estado();
    EXPECT_EQ(e.codigo, 1) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.startsWith("AVISO: 1 fila espera")) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.contains("Ninguna corrida fallida desde la última completa")) << e.salida.toStdString();

    const Corrida j = estado(true);
    EXPECT_EQ(j.codigo, 1);
    const QJsonObject o = QJsonDocument::fromJson(j.salida.toUtf8()).object();
    EXPECT_EQ(o.value("nivel").toString(), "WARNING");
    EXPECT_EQ(o.value("codigo").toInt(), 1);
    EXPECT_EQ(o.value("filas_en_espera").toInt(), 1);
    EXPECT_EQ(o.value("trabajos").toArray().size(), 3);

    l = lineas();
    ASSERT_EQ(l.size(), 5);
    const QJsonObject ventas = l[4].value("trabajos").toArray().at(1).toObject();
    EXPECT_EQ(ventas.value("interruptor").toString(), "/v");
    EXPECT_EQ(ventas.value("omitidos").toInt(), 1);
    EXPECT_EQ(ventas.value("descartados").toInt(), 1);
    EXPECT_EQ(l[4].value("filas_en_espera").toInt(), 1);
    EXPECT_EQ(l[4].value("estado").toInt(), 4);

    // The platform takes the ticket again: stored by the next run, nothing waits. That run reads
    // the held day again, counter sale included, so it still ends with 4.
    bases.ejecuta(bases.plataforma(), QStringLiteral("alter table log_saldos drop constraint rechaza_102"));
    ASSERT_EQ(programa.corre(rutina).codigo, 4);
    EXPECT_EQ(bases.valor(bases.plataforma(), QStringLiteral("select count(*) from log_saldos where Ticket = '102'")),
              "1");
    e = estado();
    EXPECT_EQ(e.codigo, 0) << e.salida.toStdString();
    EXPECT_TRUE(e.salida.contains("Ninguna fila en espera")) << e.salida.toStdString();
}

// SIGKILL while a job works, and then at every moment of a run up to its last write: the record
// only ever holds whole lines, one per run that ended, and the next run's line reads.
TEST_F(EstadoTest, UnaCorridaMuertaNoDejaMediaLinea) {
    siembra(bases, {},
            QStringLiteral("insert into clientes (id_cliente, Nombre) select seq, concat('CLIENTE ', seq) "
                           "from seq_1_to_4000"));
    programa.entorno.insert(QStringLiteral("LQ_TAMANO_LOTE"), QStringLiteral("50"));
    const QStringList rutina = {QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")};

    // In the middle of the customers' job.
    {
        std::unique_ptr<QProcess> p = programa.inicia(rutina);
        QElapsedTimer reloj;
        reloj.start();
        while (!programa.log().contains("Inicia: Leer clientes") && reloj.elapsed() < 60000 &&
               p->state() == QProcess::Running)
            QThread::msleep(5);
        QThread::msleep(50);
        ASSERT_EQ(p->state(), QProcess::Running) << "the run ended before it could be killed";
        ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished();
        EXPECT_TRUE(registro().isEmpty());
    }

    // The reruns below find the customers there: one of them, timed, gives the span to kill in.
    ASSERT_EQ(programa.corre(rutina).codigo, 0);
    QElapsedTimer reloj;
    reloj.start();
    ASSERT_EQ(programa.corre(rutina).codigo, 0);
    const qint64 duracion = reloj.elapsed();
    int terminadas = 2;
    // Killed from the start to past their end.
    constexpr int kPasos = 16;
    for (int i = 1; i <= kPasos; ++i) {
        SCOPED_TRACE(i);
        std::unique_ptr<QProcess> p = programa.inicia(rutina);
        QThread::msleep(static_cast<unsigned long>(duracion * i / (kPasos - 2)));
        if (p->state() == QProcess::Running)
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
        p->waitForFinished();
        // A run right after a kill may meet the killed one's database lock, until the server has
        // closed that connection: refused (3), and recorded as such.
        if (p->exitStatus() == QProcess::NormalExit) {
            EXPECT_TRUE(p->exitCode() == 0 || p->exitCode() == 3) << p->exitCode();
            ++terminadas;
            ASSERT_EQ(lineas().size(), terminadas);
        } else {
            // Killed before its line, or after it while the process was ending: one whole line
            // at most, never a piece.
            const qsizetype n = lineas().size();
            ASSERT_TRUE(n == terminadas || n == terminadas + 1) << n << " lines after " << terminadas;
            terminadas = int(n);
        }
    }
    EXPECT_GT(kPasos + 2 - terminadas, 0) << "no run was killed";
    // Lock files left by the killed runs name dead processes: the next run takes them. One killed
    // before it wrote its name in the lock file is taken for dead only once it is old enough.
    int intentos = 0;
    ASSERT_EQ(programa.correTrasUnaMuerta(rutina, &intentos).codigo, 0);
    terminadas += intentos;
    EXPECT_EQ(lineas().size(), terminadas);
    const Corrida e = estado();
    EXPECT_EQ(e.codigo, 0) << e.salida.toStdString();
}

} // namespace
