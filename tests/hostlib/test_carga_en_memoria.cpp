// Rows loaded from memory (LOAD DATA LOCAL INFILE into a temporary table, then the conditional
// INSERT) must store exactly what the statements store, refuse what they refuse, and never hand
// the server a file of this machine.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <CosturasDePrueba.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <memory>

using namespace hostlib;

namespace {

class CargaEnMemoriaTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(),
                      "CREATE TABLE destino (Id INT AUTO_INCREMENT PRIMARY KEY, Clave VARCHAR(20) NOT NULL,"
                      " Texto VARCHAR(200) NULL, Latino VARCHAR(20) CHARACTER SET latin1 NULL,"
                      " Importe DECIMAL(14,2) NULL, Real_ DOUBLE NULL, Entero INT NULL, Fecha DATE NULL,"
                      " Momento DATETIME NULL, KEY (Clave))");
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override {
        bdd.CierraBdD(cnn);
        CosturasDePrueba::ponFilasParaCargar(CosturasDePrueba::kFilasParaCargar);
    }

    // Stores filas through one path or the other; the loads the server counted on this link.
    qint64 guarda(const QList<QList<Valor>>& filas, bool cargando, qint64* agregadas, qint64* primerId = nullptr) {
        CosturasDePrueba::ponFilasParaCargar(cargando ? 1 : CosturasDePrueba::kFilasParaCargar);
        const qint64 antes = cargas();
        *agregadas = cnn->insertaFaltantes(kTabla, kColumnas, "x.Clave = " + cnn->enJuegoDe(kTabla, "Clave", "v.Clave"),
                                           filas.size(), [&](qsizetype i, QList<QList<Valor>>& g) { g << filas.at(i); },
                                           primerId);
        return cargas() - antes;
    }
    qint64 cargas() {
        Resultado r = cnn->consulta("SHOW SESSION STATUS LIKE 'Com_load'");
        return r.next() ? r.value(1).toLongLong() : -1;
    }
    QList<QStringList> guardadas() {
        return bases.filas(bases.host(), "SELECT Clave, Texto, Latino, Importe, Real_, Entero, Fecha, Momento "
                                         "FROM destino ORDER BY Id");
    }

    const QString kTabla = "destino";
    const QStringList kColumnas = {"Clave", "Texto", "Latino", "Importe", "Real_", "Entero", "Fecha", "Momento"};
    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

QList<Valor> fila(const QString& clave, const Valor& texto, const Valor& latino = {}, const Valor& importe = {},
                  const Valor& real = {}, const Valor& entero = {}, const Valor& fecha = {}, const Valor& momento = {}) {
    return {Valor(clave), texto, latino, importe, real, entero, fecha, momento};
}

} // namespace

// Every kind of value, and the characters the load's own form gives a meaning to, read back the
// same from either path; a key already there is left alone by both.
TEST_F(CargaEnMemoriaTest, CadaValorSeGuardaIgualQueConSentencias) {
    const QList<QList<Valor>> filas = {
        fila("tab", Valor(QStringLiteral("a\tb\nc\r\nd\\e")), Valor(QStringLiteral("Peña")), Valor::decimal("118.50"),
             Valor(1.005), Valor(qint64(-7)), Valor(QDate(2026, 1, 2)), Valor(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)))),
        fila("nulos", Valor(QStringLiteral("\\N")), Valor(), Valor(), Valor(), Valor(QString()), Valor(QDate()), Valor()),
        fila("vacios", Valor(QString()), Valor(QString()), Valor(QString()), Valor(QString()), Valor(QString())),
        fila("sql", Valor("O'Brien \"x\" '; DROP TABLE destino; --"), Valor(QStringLiteral("€ ✓")),
             Valor::decimal("-0.1"), Valor(0.1 + 0.2), Valor(qint64(2147483647))),
        fila("emoji", Valor(QStringLiteral("😀 ñ")), Valor(QStringLiteral("ÁÉÍÓÚ"))),
        fila("ya", Valor("nuevo")),
    };
    QList<QStringList> porSentencias;
    for (const bool cargando : {false, true}) {
        SCOPED_TRACE(cargando ? "cargando" : "con sentencias");
        bases.ejecuta(bases.host(), "TRUNCATE destino; INSERT INTO destino (Clave, Texto) VALUES ('ya', 'estaba')");
        qint64 agregadas = 0, primerId = 0;
        const qint64 sentencias = cnn->sentencias();
        EXPECT_EQ(guarda(filas, cargando, &agregadas, &primerId), cargando ? 1 : 0);
        // The rows went in one statement (the load's text, or the INSERT), between the two counts
        // of loads: a load whose rows then went again as statements would make four.
        EXPECT_EQ(cnn->sentencias() - sentencias, 3);
        EXPECT_EQ(agregadas, filas.size() - 1);
        EXPECT_EQ(bases.valor(bases.host(), "SELECT MIN(Id) FROM destino WHERE Clave <> 'ya'"), QString::number(primerId));
        if (!cargando)
            porSentencias = guardadas();
        else
            EXPECT_EQ(guardadas(), porSentencias);
        // Again: nothing more.
        EXPECT_EQ(guarda(filas, cargando, &agregadas), cargando ? 1 : 0);
        EXPECT_EQ(agregadas, 0);
    }
    EXPECT_EQ(porSentencias.at(1).at(0), QStringLiteral("tab")) << "the first row after the one already there";
    EXPECT_EQ(porSentencias.at(1).at(1), QStringLiteral("a\tb\nc\r\nd\\e"));
    EXPECT_EQ(porSentencias.at(2).at(1), QStringLiteral("\\N"));
}

// A value the column cannot take as it is: the load would change it with a warning, so the rows
// go as statements and meet the server's refusal, storing nothing, as they always did.
TEST_F(CargaEnMemoriaTest, LoQueLaCargaCambiariaVaComoSentenciaYSeRechazaIgual) {
    struct Caso {
        const char* nombre;
        QList<Valor> mala;
    };
    const QList<Caso> casos = {
        {"NULL en una columna NOT NULL", {Valor(), Valor("x"), {}, {}, {}, {}, {}, {}}},
        {"un texto más largo que su columna", fila("largo", Valor(QString(300, u'x')))},
        {"un número que no cabe", fila("grande", Valor("x"), {}, Valor::decimal("123456789012345678"))},
    };
    const bool estricto = bases.valor(bases.host(), "SELECT @@GLOBAL.sql_mode").contains("STRICT");
    if (!estricto)
        GTEST_SKIP() << "the server is not strict: it takes the values cut";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        bases.ejecuta(bases.host(), "TRUNCATE destino");
        for (const bool cargando : {false, true}) {
            SCOPED_TRACE(cargando ? "cargando" : "con sentencias");
            qint64 agregadas = 0;
            try {
                guarda({fila("buena", Valor("y")), c.mala}, cargando, &agregadas);
                ADD_FAILURE() << "stored";
            } catch (const Error& e) {
                EXPECT_TRUE(e.rechazadaPorElServidor()) << e.mensaje().toStdString();
            }
            EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM destino"), "0");
        }
    }
}

// The server may ask the client for any file of its own choosing: this link answers only the
// rows of its own statement. A file of this machine named by a statement never reaches the server.
TEST_F(CargaEnMemoriaTest, UnArchivoDeLaMaquinaNuncaLlegaAlServidor) {
    QTemporaryFile secreto;
    ASSERT_TRUE(secreto.open());
    secreto.write("secreto\tde\tla\tmaquina\n");
    secreto.flush();
    bases.ejecuta(bases.host(), "CREATE TABLE robado (a TEXT, b TEXT, c TEXT, d TEXT)");
    try {
        cnn->Execute(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE robado").arg(secreto.fileName()));
    } catch (const Error&) {
        // Refused by the client: the statement fails.
    }
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM robado"), "0");
    // The link is still usable, and its own loads still work.
    qint64 agregadas = 0;
    EXPECT_EQ(guarda({fila("despues", Valor("bien"))}, true, &agregadas), 1);
    EXPECT_EQ(agregadas, 1);
}
