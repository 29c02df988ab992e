#include <BasesDePrueba.h>
#include <Conexion.h>
#include <EntornoDePrueba.h>
#include <clsCotejaPuntos.h>

#include <QDir>
#include <QFile>
#include <QLocale>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

// Readable texts in failure messages.
namespace {

QByteArray leeArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString rutaReporte(const EntornoDePrueba& t) {
    return QDir::toNativeSeparators(QDir(t.e.carpeta).filePath("DiferenciasEnSaldos.txt"));
}

// The test environment records in abiertos what the report opener is asked to open.
class Cotejo : public ::testing::Test {
protected:
    BasesDePrueba bases;

    // Equal balances, 120 against 118.5, a customer missing from the host and one with a leading
    // zero, no log rows, differences of exactly 0.1 and of 0.09 either way, NULL host points, cancelled and
    // upper-case rows, an operation that is neither, a host key with a trailing blank, and a name
    // whose emoji counts as one character (one "?" in the report, the columns where they belong).
    void cargaLosClientes() {
        bases.ejecuta(
            bases.plataforma(),
            "INSERT INTO clientes (id_cliente, Nombre) VALUES (9, 'Ivan'), (2, 'Beto'), (7, 'Gil'), (1, 'Ana'),"
            " (8, 'José'), (3, 'Carla'), (5, 'Eva'), (4, 'Dario'), (6, 'Fer'), (11, 'Hugo'), (12, 'Ines');"
            "INSERT INTO log_saldos (id_cliente, operacion, puntos, Cancelado, Fecha) VALUES "
            "(1, 'abono', 100, 0, NOW()), (1, 'cargo', 20, 0, NOW()),"
            "(2, 'abono', 150, 0, NOW()), (2, 'cargo', 30, 0, NOW()),"
            "(3, 'abono', 50, 0, NOW()),"
            "(5, 'abono', 10, 0, NOW()), (6, 'abono', 10, 0, NOW()), (7, 'abono', 3, 0, NOW()),"
            "(8, 'ABONO', 12.34, 0, NOW()), (8, 'cargo', 0.5, 0, NOW()), (8, 'abono', 1000, 1, NOW()),"
            "(9, 'cargo', 50, 0, NOW()), (9, 'otra', 7, 0, NOW()),"
            "(11, 'abono', 10, 0, NOW()), (12, 'abono', 10, 0, NOW())");
        // The golden report's names need a host table that holds them, which a latin1 one does not.
        if (bases.deInstalacion())
            bases.ejecuta(bases.host(), "ALTER TABLE clientes CONVERT TO CHARACTER SET utf8mb4");
        bases.ejecuta(bases.host(),
                      "INSERT INTO clientes (Clave, Nombre, Puntos) VALUES "
                      "('1 ', 'ANA', 80), ('2', 'BETO', 118.5), ('03', 'CARLA', 50), ('4', 'DARIO', 5.25),"
                      "('5', 'EVA', 10.10), ('6', 'FER', 10.09), ('7', 'GIL', NULL),"
                      "('8', 'JOSÉ 🌮 MARÍA PEÑA Y ŁÓPEZ DE LA CUEVA, RESTAURANTE LA BUENA MESA', 0),"
                      "('9', 'IVAN', 0), ('10', 'SOLO EN EL PUNTO DE VENTA', 99), ('11', 'HUGO', 9.90),"
                      "('12', 'INES', 9.91)");
    }

    static QByteArray reporteEsperado() {
        QFile golden(QStringLiteral(LQ_SOURCE_DIR "/tests/jobs/DiferenciasEnSaldos.golden"));
        EXPECT_TRUE(golden.open(QIODevice::ReadOnly));
        return golden.readAll();
    }
};

TEST_F(Cotejo, ReportMatchesGoldenAndOffersToOpenIt) {
    cargaLosClientes();
    const QByteArray esperado = reporteEsperado();

    // Yes opens the report; No leaves it there. Each run rewrites the file, never appends.
    for (const bool abrir : {true, false}) {
        SCOPED_TRACE(abrir);
        EntornoDePrueba t(bases);
        t.pantalla.respuestas = {abrir};
        clsCotejaPuntos(t.e).Cotejar();

        const QString ruta = rutaReporte(t);
        EXPECT_EQ(leeArchivo(ruta), esperado);
        ASSERT_EQ(t.pantalla.preguntas.size(), 1);
        EXPECT_EQ(t.pantalla.preguntas[0].texto, "Se detectaron diferencias en los saldos de puntos\r\n"
                                                 "En el archivo \"" +
                                                     ruta +
                                                     "\"\r\npodrá ver estas diferencias\r\n\r\n"
                                                     "¿Desea abrir el archivo ahora?");
        EXPECT_EQ(t.pantalla.preguntas[0].titulo, "Alerta");
        EXPECT_FALSE(t.pantalla.preguntas[0].noPorDefecto);
        EXPECT_EQ(t.abiertos, abrir ? QStringList{ruta} : QStringList{});
        ASSERT_EQ(t.pantalla.avisos.size(), 1);
        EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
        EXPECT_TRUE(t.pantalla.habilitada);
        EXPECT_TRUE(t.pantalla.progresos.contains("2 de 11\r\nClave: 2\r\nBeto"));
        EXPECT_TRUE(t.log().contains(
            "Comprobar saldos de puntos: clientes 11, no están en el punto de venta 1, con diferencias 7, "
            "sin puntos en el punto de venta 1"));
        // The comparison writes nothing to either database.
        EXPECT_EQ(bases.valor(bases.host(), "SELECT Puntos FROM clientes WHERE Clave='2'"), "118.50");
    }
}

// The sums and the host lookups are asked a batch of customers at a time: whatever the batch size,
// and wherever its boundary falls, the report, the progress and the counts are the golden ones of
// one customer at a time. A key with a trailing blank is found as "Clave='XXX'" finds it.
TEST_F(Cotejo, AnyBatchSizeGivesTheGoldenReport) {
    cargaLosClientes();
    const QByteArray esperado = reporteEsperado();

    QStringList progresosPorCliente;
    for (const int tamano : {1, 2, 4, 1000}) {
        SCOPED_TRACE(tamano);
        EntornoDePrueba t(bases);
        t.e.iTamanoLote = tamano;
        t.pantalla.respuestas = {false};
        clsCotejaPuntos(t.e).Cotejar();

        EXPECT_EQ(leeArchivo(rutaReporte(t)), esperado);
        EXPECT_TRUE(t.log().contains(
            "Comprobar saldos de puntos: clientes 11, no están en el punto de venta 1, con diferencias 7, "
            "sin puntos en el punto de venta 1"));
        // What it waits for while the platform sends its customers, then one line per customer.
        ASSERT_EQ(t.pantalla.progresos.size(), 12);
        EXPECT_EQ(t.pantalla.progresos[0], "Leyendo los clientes de la plataforma...");
        EXPECT_EQ(t.pantalla.progresos[1], "1 de 11\r\nClave: 1\r\nAna");
        if (tamano == 1)
            progresosPorCliente = t.pantalla.progresos;
        EXPECT_EQ(t.pantalla.progresos, progresosPorCliente);
    }
}

// On a large platform the statements stay a handful: the customers' read, then per batch one
// query for the sums on the platform and one lookup on the host.
TEST_F(Cotejo, StatementsDoNotGrowWithTheCustomers) {
    bases.ejecuta(bases.plataforma(),
                  "SET SESSION max_recursive_iterations = 100000;"
                  "INSERT INTO clientes (id_cliente, Nombre) "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                  "SELECT i, CONCAT('Cliente ', i) FROM n;"
                  "INSERT INTO log_saldos (id_cliente, operacion, puntos, Fecha) "
                  "SELECT id_cliente, IF(id_cliente % 2 = 0, 'abono', 'cargo'), id_cliente % 7, NOW() FROM clientes");
    // Every customer agrees except the last of each hundred.
    bases.ejecuta(bases.host(), "INSERT INTO clientes (Clave, Nombre, Puntos) "
                                "SELECT CAST(id_cliente AS CHAR), Nombre, "
                                "IF(id_cliente % 2 = 0, 1, -1) * (id_cliente % 7) + IF(id_cliente % 100 = 0, 5, 0) "
                                "FROM " +
                                    bases.plataforma() + ".clientes");
    const qint64 plataforma = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
    const qint64 host = hostlib::Conexion::sentenciasEnviadas(bases.host());

    EntornoDePrueba t(bases);
    t.pantalla.respuestas = {false};
    clsCotejaPuntos(t.e).Cotejar();

    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.plataforma()) - plataforma, 4);
    EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.host()) - host, 3);
    EXPECT_TRUE(t.log().contains(
        "Comprobar saldos de puntos: clientes 2000, no están en el punto de venta 0, con diferencias 20,"));
    EXPECT_EQ(leeArchivo(rutaReporte(t)).count("\r\n"), 4 + 20);
}

// Nothing to report: no file stays behind (not even one of an earlier run) and nothing is asked.
TEST_F(Cotejo, NoDifferencesLeavesNoFile) {
    const QList<QPair<const char*, const char*>> casos = {
        {"", ""}, // no customers on the platform
        {"INSERT INTO clientes (id_cliente, Nombre) VALUES (1, 'Ana'), (2, 'Beto');"
         "INSERT INTO log_saldos (id_cliente, operacion, puntos, Fecha) VALUES (1, 'abono', 80.5, NOW())",
         "INSERT INTO clientes (Clave, Nombre, Puntos) VALUES ('1', 'ANA', 80.5), ('2', 'BETO', 0.09)"},
    };
    for (const auto& [plataforma, host] : casos) {
        SCOPED_TRACE(plataforma);
        BasesDePrueba b;
        if (*plataforma)
            b.ejecuta(b.plataforma(), plataforma);
        if (*host)
            b.ejecuta(b.host(), host);
        EntornoDePrueba t(b);
        const QString ruta = rutaReporte(t);
        QFile viejo(ruta);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("de otra corrida\r\n");
        viejo.close();

        clsCotejaPuntos(t.e).Cotejar();

        EXPECT_FALSE(QFile::exists(ruta));
        EXPECT_TRUE(t.pantalla.preguntas.isEmpty());
        EXPECT_TRUE(t.abiertos.isEmpty());
        ASSERT_EQ(t.pantalla.avisos.size(), 1);
        EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
    }
}

class Porcentaje : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(), "INSERT INTO productos (Clave, Descripcion, Puntos) VALUES "
                                    "('A1', 'CAFE', 3), ('B2', 'PAN', 0), ('C3', 'JUGO', 7.25)");
    }
    QList<QStringList> puntos() const {
        return bases.filas(bases.host(), "SELECT Puntos FROM productos ORDER BY Clave");
    }
    static void esLaEntrada(const PantallaDePrueba::Entrada& e) {
        EXPECT_EQ(e.texto, "Teclee el porcentaje en puntos, para cada producto (CERO para salir):");
        EXPECT_EQ(e.titulo, "Indique el porcentaje");
        EXPECT_EQ(e.inicial, "0");
    }
    BasesDePrueba bases;
};

TEST_F(Porcentaje, NothingValidTypedTouchesNothing) {
    const QList<std::optional<QString>> textos = {"0", "-5", "letras", std::nullopt, "", " 0.0"};
    const auto antes = puntos();
    for (const auto& texto : textos) {
        SCOPED_TRACE(texto.value_or("(Cancel)").toStdString());
        EntornoDePrueba t(bases);
        t.pantalla.textos = {texto};
        clsCotejaPuntos(t.e).PorcentajeDePuntos();

        EXPECT_EQ(puntos(), antes);
        ASSERT_EQ(t.pantalla.entradas.size(), 1);
        esLaEntrada(t.pantalla.entradas[0]);
        EXPECT_TRUE(t.pantalla.preguntas.isEmpty());
        EXPECT_TRUE(t.pantalla.avisos.isEmpty());
    }
}

TEST_F(Porcentaje, AppliedToEveryProductWithPointWhateverTheLocale) {
    const QLocale anterior;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // comma as decimal separator
    EntornoDePrueba t(bases);
    t.pantalla.textos = {"12.5"};
    t.pantalla.respuestas = {true};
    clsCotejaPuntos(t.e).PorcentajeDePuntos();
    QLocale::setDefault(anterior);

    EXPECT_EQ(puntos(), (QList<QStringList>{{"12.50"}, {"12.50"}, {"12.50"}}));
    ASSERT_EQ(t.pantalla.preguntas.size(), 1);
    EXPECT_EQ(t.pantalla.preguntas[0].texto, "Porcentaje definido: 12.5 %\r\n¿Desea aplicarlo a todos los productos?");
    EXPECT_EQ(t.pantalla.preguntas[0].titulo, "Aplicar porcentaje");
    EXPECT_TRUE(t.pantalla.preguntas[0].noPorDefecto);
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_EQ(t.pantalla.avisos[0].texto, "Porcentaje de puntos aplicado");
    EXPECT_EQ(t.pantalla.avisos[0].titulo, "Fin");
    EXPECT_EQ(t.pantalla.avisos[0].icono, Pantalla::Icono::Informacion);
    EXPECT_TRUE(t.log().contains("Porcentaje de puntos para productos: 12.5 % en 3 productos"));
}

TEST_F(Porcentaje, NoAsksAgainAndLargeValueIsAccepted) {
    EntornoDePrueba t(bases);
    t.pantalla.textos = {"7", "250"};
    t.pantalla.respuestas = {false, true};
    clsCotejaPuntos(t.e).PorcentajeDePuntos();

    EXPECT_EQ(puntos(), (QList<QStringList>{{"250.00"}, {"250.00"}, {"250.00"}}));
    ASSERT_EQ(t.pantalla.entradas.size(), 2);
    esLaEntrada(t.pantalla.entradas[0]);
    esLaEntrada(t.pantalla.entradas[1]);
    ASSERT_EQ(t.pantalla.preguntas.size(), 2);
    EXPECT_TRUE(t.pantalla.preguntas[0].texto.startsWith("Porcentaje definido: 7 %"));
    EXPECT_TRUE(t.pantalla.preguntas[1].texto.startsWith("Porcentaje definido: 250 %"));
}

} // namespace
