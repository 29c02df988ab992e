// What a statement's rows come as, stored or streamed: the kind of each value follows the column
// (exact text for decimals, TIME as text, bytes only for binary columns), and NULL stays NULL.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Resultado.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

class ResultadoTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override { bdd.CierraBdD(cnn); }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

TEST_F(ResultadoTest, CadaColumnaDaElValorDeSuClase) {
    struct Caso {
        const char* columna; // its definition
        const char* valor;   // an SQL literal stored in it
        QMetaType::Type tipo;
        const char* texto; // QVariant::toString of what is read
    };
    const Caso casos[] = {
        {"TINYINT", "-5", QMetaType::Int, "-5"},
        {"INT UNSIGNED", "4294967295", QMetaType::UInt, "4294967295"},
        {"BIGINT", "-9223372036854775808", QMetaType::LongLong, "-9223372036854775808"},
        {"BIGINT UNSIGNED", "18446744073709551615", QMetaType::ULongLong, "18446744073709551615"},
        {"YEAR", "2026", QMetaType::Int, "2026"},
        // Exactly as the server writes them, never through a binary double.
        {"DECIMAL(14,2)", "-0.10", QMetaType::QString, "-0.10"},
        {"DOUBLE", "1.005", QMetaType::QString, "1.005"},
        {"DATE", "'2026-02-03'", QMetaType::QDate, "2026-02-03"},
        {"DATETIME", "'2026-02-03 04:05:06'", QMetaType::QDateTime, "2026-02-03T04:05:06.000"},
        {"TIME", "'-25:00:01'", QMetaType::QString, "-25:00:01"},
        {"VARCHAR(20) CHARACTER SET utf8mb4", "'Peña 😀'", QMetaType::QString, "Peña 😀"},
        {"TEXT CHARACTER SET latin1", "'Peña'", QMetaType::QString, "Peña"},
        {"BLOB", "'ab'", QMetaType::QByteArray, "ab"},
        {"ENUM('uno','dos')", "'dos'", QMetaType::QString, "dos"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.columna);
        cnn->Execute(QStringLiteral("DROP TABLE IF EXISTS clase"));
        cnn->Execute(QStringLiteral("CREATE TABLE clase (Id INT PRIMARY KEY, V %1)").arg(QString::fromUtf8(c.columna)));
        cnn->Execute(QStringLiteral("INSERT INTO clase VALUES (1, %1), (2, NULL)").arg(QString::fromUtf8(c.valor)));
        const QString sql = QStringLiteral("SELECT V FROM clase ORDER BY Id");
        for (const bool enFlujo : {false, true}) {
            SCOPED_TRACE(enFlujo ? "leída al recorrerla" : "guardada");
            Resultado r = enFlujo ? cnn->flujo(sql, {}, QStringLiteral("la tabla clase")) : cnn->consulta(sql);
            EXPECT_EQ(r.size(), enFlujo ? -1 : 2);
            ASSERT_TRUE(r.next());
            EXPECT_FALSE(r.isNull(0));
            EXPECT_EQ(r.value(0).metaType().id(), int(c.tipo)) << r.value(0).metaType().name();
            EXPECT_EQ(r.value(0).toString().toStdString(), std::string(c.texto));
            ASSERT_TRUE(r.next());
            EXPECT_TRUE(r.isNull(0));
            EXPECT_TRUE(r.value(0).isNull());
            EXPECT_FALSE(r.next());
        }
    }
}

// A write answers with the rows it changed and the id it gave; a statement without rows walks none.
TEST_F(ResultadoTest, UnaEscrituraDaFilasCambiadasEId) {
    cnn->Execute(QStringLiteral("CREATE TABLE ids (Id INT AUTO_INCREMENT PRIMARY KEY, N INT)"));
    Resultado r = cnn->consulta(QStringLiteral("INSERT INTO ids (N) VALUES (1), (2), (3)"));
    EXPECT_EQ(r.filasAfectadas(), 3);
    EXPECT_EQ(r.idNuevo(), 1);
    EXPECT_EQ(r.columnas(), 0);
    EXPECT_FALSE(r.next());
    EXPECT_EQ(cnn->Execute(QStringLiteral("UPDATE ids SET N = 0 WHERE Id > ?"), {Valor(1)}), 2);
}

} // namespace
