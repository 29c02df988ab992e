// Many rows in few statements: what a batch stores must be exactly what row-by-row storing gives.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

// Each test starts from an empty lote table whose Cuenta column is never named by the inserts
// here, so a 7 read back shows the batch wrote only the columns it was given.
class InsertaFilasTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(), "CREATE TABLE lote (Id INT AUTO_INCREMENT PRIMARY KEY, Texto VARCHAR(2000) NULL,"
                                    " Importe DECIMAL(14,2) NULL, Fecha DATE NULL, Cuenta INT NOT NULL DEFAULT 7)");
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override {
        bdd.CierraBdD(cnn);
        // quitaFallas is a static call on Conexion, so it clears injected failures for the whole
        // class, not only for this fixture's connection.
        Conexion::quitaFallas();
    }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

// The first text mixes quotes, a backslash and SQL syntax to show values travel as data, not as
// statement text. An empty QString, a null Valor and an invalid QDate all come back as <NULL>, and
// 0.1 reads as 0.10 because the column keeps two decimals.
TEST_F(InsertaFilasTest, GuardaCadaValorTalCualYVaciosComoNulo) {
    const QList<QList<Valor>> filas = {
        {Valor("O'Brien \\ \"x\" '; DROP TABLE lote; --"), Valor::decimal("118.50"), Valor(QDate(2026, 1, 2))},
        {Valor(QStringLiteral("Peña 😀")), Valor::decimal("0.1"), Valor(QString())},
        {Valor(), Valor(QString()), Valor(QDate())},
    };
    EXPECT_EQ(cnn->insertaFilas("lote", {"Texto", "Importe", "Fecha"}, filas), 3);
    const QList<QStringList> esperadas = {
        {"O'Brien \\ \"x\" '; DROP TABLE lote; --", "118.50", "2026-01-02", "7"},
        {QStringLiteral("Peña 😀"), "0.10", "<NULL>", "7"},
        {"<NULL>", "<NULL>", "<NULL>", "7"},
    };
    EXPECT_EQ(bases.filas(bases.host(), "SELECT Texto, Importe, Fecha, Cuenta FROM lote ORDER BY Id"), esperadas);
}

TEST_F(InsertaFilasTest, UnRealSeGuardaComoLoHariaUnValorEnlazado) {
    // 1.005 and 2.675 sit on a half cent, so the expected 1.01 and 2.68 fix which way the
    // DECIMAL(14,2) column rounds them, and 0.1 + 0.2 must land on 0.30.
    cnn->insertaFilas("lote", {"Importe"}, {{Valor(1.005)}, {Valor(2.675)}, {Valor(0.1 + 0.2)}});
    const QList<QStringList> esperadas = {{"1.01"}, {"2.68"}, {"0.30"}};
    EXPECT_EQ(bases.filas(bases.host(), "SELECT Importe FROM lote ORDER BY Id"), esperadas);
}

TEST_F(InsertaFilasTest, UnLoteGrandeSeParteEnVariasSentenciasSinPerderFilas) {
    QList<QList<Valor>> filas;
    // About 10 MB of text, more than one statement takes.
    for (int i = 0; i < 5000; ++i)
        filas.append({Valor(QString(2000, QChar(u'a' + i % 26))), Valor(i), Valor(QDate(2026, 1, 1).addDays(i % 300))});
    // sentencias() counts the statements sent on the connection, so the difference is what the
    // batch took: more than one shows the split, fewer than ten that each statement still carries
    // many rows.
    const qint64 antes = cnn->sentencias();
    EXPECT_EQ(cnn->insertaFilas("lote", {"Texto", "Importe", "Fecha"}, filas), 5000);
    const qint64 enviadas = cnn->sentencias() - antes;
    EXPECT_GT(enviadas, 1);
    EXPECT_LT(enviadas, 10);
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM lote"), "5000");
    // Importe takes i for i from 0 to 4999, whose sum is 4999 × 5000 / 2 = 12497500, so any row
    // lost or doubled across the split changes it.
    EXPECT_EQ(bases.valor(bases.host(), "SELECT SUM(Importe) FROM lote"), "12497500.00");
}

TEST_F(InsertaFilasTest, UnaFilaRechazadaNoDejaNadaDeSuSentencia) {
    // The second text is 2001 characters, one over the VARCHAR(2000) column, so the server rejects
    // the statement that also carries the valid first row.
    const QList<QList<Valor>> filas = {{Valor("bien")}, {Valor(QString(2001, u'x'))}};
    try {
        cnn->insertaFilas("lote", {"Texto"}, filas);
        ADD_FAILURE() << "the host took a text longer than its column";
    } catch (const Error& e) {
        // The log gets the server's reason and where, not the whole batch.
        EXPECT_TRUE(e.mensaje().contains("Texto")) << e.mensaje().toStdString();
        EXPECT_TRUE(e.mensaje().contains(bases.host())) << e.mensaje().toStdString();
        EXPECT_LT(e.mensaje().size(), 1000);
    }
    // Zero rows shows that the valid row sharing the rejected statement was not kept either.
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM lote"), "0");
}

TEST_F(InsertaFilasTest, NombresQueNoSonIdentificadoresSeRechazan) {
    // A table name with a statement separator, a column with a backtick, and a row with fewer
    // values than columns each throw Error.
    EXPECT_THROW(cnn->insertaFilas("lote; DROP TABLE lote", {"Texto"}, {{Valor("x")}}), Error);
    EXPECT_THROW(cnn->insertaFilas("lote", {"Texto`"}, {{Valor("x")}}), Error);
    EXPECT_THROW(cnn->insertaFilas("lote", {"Texto", "Importe"}, {{Valor("x")}}), Error);
}

TEST_F(InsertaFilasTest, UnaListaEscapadaEncuentraLoQueSeGuardo) {
    const QList<Valor> textos = {Valor("a'b"), Valor("c\\'d"), Valor(QStringLiteral("ñ\"😀"))};
    QList<QList<Valor>> filas;
    for (const Valor& t : textos)
        filas.append({t});
    cnn->insertaFilas("lote", {"Texto"}, filas);
    std::unique_ptr<Recordset> rs;
    // Conexion::lista quotes each value, so texts with quotes, backslashes and non-Latin
    // characters find all three rows stored; an empty list finds nothing and AbrirTabla returns
    // false.
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, "lote where Texto in " + Conexion::lista(textos), "Texto"));
    EXPECT_EQ(rs->RecordCount(), 3);
    EXPECT_FALSE(bdd.AbrirTabla(rs, *cnn, "lote where Texto in " + Conexion::lista({})));
}

} // namespace

// The batch's values as a table to join against: each value as the column compares it.
TEST_F(InsertaFilasTest, TablaDeValoresSeCruzaConLaTabla) {
    cnn->insertaFilas("lote", {"Texto", "Importe"}, {{Valor("ana "), Valor(1)}, {Valor("Eva"), Valor(2)}});
    // The stored rows are 'ana ' and 'Eva'; the expected pairs show each value compared as the
    // column compares: 'EVA' meets 'Eva', 'Ana' meets 'ana ', while 'luis' and the null of row 4
    // meet nothing.
    const QString v = cnn->tablaDeValores({"n", "Texto"}, {{Valor(1), Valor("EVA")}, {Valor(2), Valor("luis")},
                                                           {Valor(3), Valor("Ana")}, {Valor(4), Valor()}});
    hostlib::Resultado q =
        cnn->consulta("SELECT v.n, x.Importe FROM " + v + " AS v JOIN lote x ON x.Texto = v.Texto ORDER BY v.n");
    QStringList halladas;
    while (q.next())
        halladas << q.value(0).toString() + '=' + q.value(1).toString();
    EXPECT_EQ(halladas, QStringList({"1=2.00", "3=1.00"}));
    hostlib::Resultado vacia = cnn->consulta("SELECT COUNT(*) FROM " + cnn->tablaDeValores({"n"}, {}) + " AS v");
    ASSERT_TRUE(vacia.next());
    EXPECT_EQ(vacia.value(0).toInt(), 0);
}

// Only the rows the table lacks go in, a group's rows together even when the rows take several
// statements, and the same rows again add nothing: in the column's character set and collation too.
TEST_F(InsertaFilasTest, InsertaFaltantesGuardaCadaGrupoEnteroUnaSolaVez) {
    // The same run under a case-insensitive UTF-8 collation and a case-insensitive Latin-1 one,
    // each on a freshly made table.
    for (const char* juego : {"utf8mb4 COLLATE utf8mb4_unicode_ci", "latin1 COLLATE latin1_general_ci"}) {
        SCOPED_TRACE(juego);
        bases.ejecuta(bases.host(), QStringLiteral("DROP TABLE IF EXISTS faltan; CREATE TABLE faltan (Id INT "
                                                   "AUTO_INCREMENT PRIMARY KEY, Clave VARCHAR(20) NOT NULL, "
                                                   "Texto VARCHAR(2000) NOT NULL, KEY (Clave)) CHARACTER SET %1")
                                        .arg(juego));
        bases.ejecuta(bases.host(), "INSERT INTO faltan (Clave, Texto) VALUES ('k7', 'ya estaba')");
        // enJuegoDe puts v.Clave in the column's character set and collation, so the existence
        // test compares as the table's key does; the stored 'k7' then matches the batch's K7.
        const QString existe = "x.Clave = " + cnn->enJuegoDe("faltan", "Clave", "v.Clave");
        // Two rows of one key per group, about 20 MB in all: more than one statement takes.
        const auto guarda = [&](qint64* primerId) {
            int i = 0;
            return cnn->insertaFaltantes(
                "faltan", {"Clave", "Texto"}, existe,
                [&](QList<QList<Valor>>& grupo) {
                    // Groups for i from 0 to 4999, two rows each: 10000 rows and about 20 million
                    // characters of text.
                    if (i == 5000)
                        return false;
                    const Valor clave(QStringLiteral("K%1").arg(i));
                    const QString texto(2000, QChar(u'a' + i % 26));
                    grupo = {{clave, Valor(texto)}, {clave, Valor(texto.toUpper())}};
                    ++i;
                    return true;
                },
                primerId);
        };
        const qint64 antes = cnn->sentencias();
        qint64 primerId = 0;
        // 9998 is the 10000 rows less both rows of K7, which the stored 'k7' already covers under
        // either collation.
        EXPECT_EQ(guarda(&primerId), 9998);
        EXPECT_GT(cnn->sentencias() - antes, 1);
        // primerId receives the first Id the inserts produced, here the smallest Id other than the
        // 'k7' row's.
        EXPECT_EQ(bases.valor(bases.host(), "SELECT MIN(Id) FROM faltan WHERE Clave <> 'k7'"),
                  QString::number(primerId));
        // Only 'k7' has a count other than 2, so no group was cut between statements.
        EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM (SELECT Clave FROM faltan GROUP BY Clave "
                                            "HAVING COUNT(*) <> 2) g"),
                  "1");
        // A second identical run finds every key present, inserts nothing and sets primerId to 0.
        EXPECT_EQ(guarda(&primerId), 0);
        EXPECT_EQ(primerId, 0);
        EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM faltan"), "9999");

        // With no rows the statement only shows whether the server takes its form.
        EXPECT_EQ(cnn->insertaFaltantes("faltan", {"Clave", "Texto"}, existe, {}), 0);
        try {
            cnn->insertaFaltantes("faltan", {"Clave", "Texto"}, "x.NoEsColumna = v.Clave", {});
            ADD_FAILURE() << "the server took a condition on a column it does not have";
        } catch (const Error& e) {
            // The error must be marked as the server's rejection, since faltan has no such column.
            EXPECT_TRUE(e.rechazadaPorElServidor()) << e.mensaje().toStdString();
        }
    }
}
