// Bound values travel as literals escaped by the database layer: a '?' is a placeholder only where
// the server would take it for one, and no value can change the statement it goes into.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

// A statement with ? marks, the values bound to them in order, and the text expected after
// binding. The error table leaves the expected text empty.
struct Caso {
    const char* sql;
    QList<Valor> valores;
    const char* esperado;
};

// conValores is static, so no connection is needed. Each ? outside single- or double-quoted text,
// backquoted names and comments takes the next value as a literal: integers bare, null as NULL,
// text quoted with backslash escapes, and a decimal quoted as its own text. Inside quotes, both a
// backslash and a doubled quote keep the text open, as in 'a''?'. A doubled backquote stays inside
// the name.
TEST(ConValores, CambiaSoloLasMarcasFueraDeTextosNombresYComentarios) {
    const Caso casos[] = {
        {"SELECT ?, ?", {Valor(5), Valor()}, "SELECT 5, NULL"},
        {"WHERE a = '?' AND b = ?", {Valor("x")}, "WHERE a = '?' AND b = 'x'"},
        {"WHERE a = 'it\\'s ?' AND b = ?", {Valor(1)}, "WHERE a = 'it\\'s ?' AND b = 1"},
        {"WHERE a = 'a\\\\' AND b = ?", {Valor(1)}, "WHERE a = 'a\\\\' AND b = 1"},
        {"WHERE a = 'a''?' AND b = ?", {Valor(1)}, "WHERE a = 'a''?' AND b = 1"},
        {"WHERE a = \"?\\\"?\" AND b = ?", {Valor(1)}, "WHERE a = \"?\\\"?\" AND b = 1"},
        {"SELECT `a?``?` FROM t WHERE b = ?", {Valor(1)}, "SELECT `a?``?` FROM t WHERE b = 1"},
        {"SELECT 1 -- ?\nFROM t WHERE b = ?", {Valor(1)}, "SELECT 1 -- ?\nFROM t WHERE b = 1"},
        {"SELECT 1 # ?\n, ?", {Valor(2)}, "SELECT 1 # ?\n, 2"},
        {"SELECT /* ? '*/ ?", {Valor(3)}, "SELECT /* ? '*/ 3"},
        // Not comments for the server: "--" without a blank after it, and executable comments.
        {"SELECT 1--?", {Valor(4)}, "SELECT 1--4"},
        {"SELECT /*! ? */ 1", {Valor(5)}, "SELECT /*! 5 */ 1"},
        {"SELECT /*M! ? */ 1", {Valor(6)}, "SELECT /*M! 6 */ 1"},
        {"SELECT /*Marca ? */ ?", {Valor(7)}, "SELECT /*Marca ? */ 7"},
        {"SELECT ?", {Valor(QStringLiteral("O'Brien\\ \"?\" \n😀"))}, "SELECT 'O\\'Brien\\\\ \\\"?\\\" \\n😀'"},
        {"SELECT ?", {Valor::decimal("118.50")}, "SELECT '118.50'"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Conexion::conValores(QString::fromUtf8(c.sql), c.valores), QString::fromUtf8(c.esperado)) << c.sql;
}

// The number of marks the server would see must equal the number of values. An unclosed quote, or
// a line comment with no newline after it, hides the last mark, so the one value is left over and
// Error is thrown.
TEST(ConValores, MarcasYValoresQueNoCuadranSonUnError) {
    const Caso casos[] = {
        {"SELECT ?, ?", {Valor(1)}, ""},
        {"SELECT ?", {Valor(1), Valor(2)}, ""},
        {"SELECT '?", {Valor(1)}, ""}, // an unclosed text runs to the end
        {"SELECT 1 -- ?", {Valor(1)}, ""},
    };
    for (const Caso& c : casos)
        EXPECT_THROW(Conexion::conValores(QString::fromUtf8(c.sql), c.valores), Error) << c.sql;
}

// SetUp creates table t on the host test database and opens a connection through BasesDD. A failed
// open stops SetUp and the test body does not run. TearDown closes the connection.
class ValoresEnlazadosTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A and B hold at most 200 characters; the batch test relies on that limit to be refused.
        bases.ejecuta(bases.host(), "CREATE TABLE t (Id INT AUTO_INCREMENT PRIMARY KEY, A VARCHAR(200) NULL, "
                                    "B VARCHAR(200) NULL, N DECIMAL(10,2) NULL, F DATETIME NULL)");
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override { bdd.CierraBdD(cnn); }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

TEST_F(ValoresEnlazadosTest, LosValoresHostilesSeGuardanYSeEncuentranTalCual) {
    const QStringList hostiles = {
        "'; DROP TABLE t; --",   "\\",        "\\'",     "?", "a' OR '1'='1",
        QStringLiteral("ñ\"😀?"), "x\ny\r\tz", "/* ? */", "`", QString(QChar(0)) + "nul",
        QString(QChar(0x1A)),
    };
    for (const QString& h : hostiles)
        EXPECT_EQ(cnn->Execute("INSERT INTO t (A, B) VALUES (?, '?') -- ?", {Valor(h)}), 1) << h.toStdString();
    for (const QString& h : hostiles) {
        hostlib::Resultado q = cnn->consulta("SELECT COUNT(*), MIN(B) FROM t WHERE A = ? /* ? */", {Valor(h)});
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 1) << h.toStdString();
        EXPECT_EQ(q.value(1).toString(), "?");
    }
    // The row count equals the number of values, so no value ran a statement of its own.
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM t"), QString::number(hostiles.size()));
}

// Empty text is stored as '' and null as NULL. The decimal keeps "-0.10", the date-time goes in as
// its text, and an invalid QDate becomes NULL. The column's two places turn 1.005 into 1.01.
TEST_F(ValoresEnlazadosTest, CadaClaseDeValorLlegaComoLlegariaEnlazada) {
    cnn->Execute("INSERT INTO t (A, N, F) VALUES (?, ?, ?)",
                 {Valor(QString()), Valor::decimal("-0.10"), Valor(QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6)))});
    cnn->Execute("INSERT INTO t (A, N, F) VALUES (?, ?, ?)", {Valor(), Valor(1.005), Valor(QDate())});
    const QList<QStringList> esperadas = {{"", "-0.10", "2026-02-03 04:05:06"}, {"<NULL>", "1.01", "<NULL>"}};
    EXPECT_EQ(bases.filas(bases.host(), "SELECT A, N, F FROM t ORDER BY Id"), esperadas);
}

// A batch that takes more than one statement is all or nothing, like one that fits in one.
TEST_F(ValoresEnlazadosTest, UnLoteEnVariasSentenciasNoDejaNadaSiFallaLaUltima) {
    // 50000 rows of 190 characters, the letter cycling a to z by row.
    QList<QList<Valor>> filas;
    // About 9.5 MB of text, more than one statement takes.
    for (int i = 0; i < 50000; ++i)
        filas.append({Valor(QString(190, QChar(u'a' + i % 26)))});
    // 201 characters exceed VARCHAR(200), so this last row fails only after the earlier statements
    // have been sent.
    filas.append({Valor(QString(201, u'x'))}); // too long for the column: refused by strict mode
    const qint64 antes = cnn->sentencias();
    EXPECT_THROW(cnn->insertaFilas("t", {"A"}, filas), Error);
    // More than two statements reached the server, so the batch was split, yet the count of zero
    // shows none of it stayed.
    EXPECT_GT(cnn->sentencias() - antes, 2);
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM t"), "0");

    // Inside the caller's transaction the caller decides.
    filas.removeLast();
    // Inside the caller's transaction all 50000 rows are inserted and reported, and the caller's
    // rollback removes them. Outside any transaction the same batch stays.
    cnn->BeginTrans();
    EXPECT_EQ(cnn->insertaFilas("t", {"A"}, filas), 50000);
    cnn->RollbackTrans();
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM t"), "0");
    EXPECT_EQ(cnn->insertaFilas("t", {"A"}, filas), 50000);
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM t"), "50000");
}

} // namespace
