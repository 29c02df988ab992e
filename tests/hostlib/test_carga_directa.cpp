// A batch whose condition is the table's own one-column primary key loads straight into the table
// inside the caller's transaction. Whatever the load does other than store every row unchanged (a
// key already there, a value it would cut) must be undone before the rows go the usual way, so that
// what is stored, counted and refused is exactly what the conditional INSERT gives.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <CargaDesde.h>
#include <Conexion.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

class CargaDirectaTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* motor : {"InnoDB", "MyISAM"})
            bases.ejecuta(bases.host(), QStringLiteral("CREATE TABLE directo_%1 (Clave VARCHAR(20) NOT NULL PRIMARY KEY,"
                                                       " Texto VARCHAR(10) CHARACTER SET latin1 NOT NULL) ENGINE=%1")
                                            .arg(motor));
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override { bdd.CierraBdD(cnn); }

    struct Guardado {
        qint64 agregadas = 0;
        qint64 cargas = 0;       // LOAD DATA statements the server ran for the batch
        bool porTemporal = false; // the rows went through the temporary table
    };
    Guardado guarda(const QString& tabla, const QString& existe, const QList<QList<Valor>>& filas, bool enTransaccion) {
        Guardado g;
        const qint64 antes = cargas();
        cnn->Execute(QStringLiteral("DROP TEMPORARY TABLE IF EXISTS lq_carga_") + tabla);
        if (enTransaccion)
            cnn->BeginTrans();
        try {
            g.agregadas = cnn->insertaFaltantes(tabla, {"Clave", "Texto"}, existe, filas.size(),
                                                [&](qsizetype i, QList<QList<Valor>>& grupo) { grupo << filas.at(i); });
        } catch (const Error&) {
            if (enTransaccion)
                cnn->RollbackTrans();
            throw;
        }
        if (enTransaccion)
            cnn->CommitTrans();
        g.cargas = cargas() - antes;
        g.porTemporal = temporalExiste(tabla);
        return g;
    }
    bool temporalExiste(const QString& tabla) {
        try {
            cnn->consulta(QStringLiteral("SELECT 1 FROM lq_carga_%1 LIMIT 0").arg(tabla));
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    qint64 cargas() {
        Resultado r = cnn->consulta("SHOW SESSION STATUS LIKE 'Com_load'");
        return r.next() ? r.value(1).toLongLong() : -1;
    }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
    CargaDesde cargaDesde{1};
};

} // namespace

TEST_F(CargaDirectaTest, SoloLoQueLaLlaveDecideVaDirectoYLoDemasQuedaComoConLaCondicion) {
    struct Caso {
        const char* nombre;
        const char* motor;
        bool condicionDeLlave;
        bool enTransaccion;
        bool yaHayUna;       // the table has the second key, with another text
        qint64 cargas;       // 1: one load; 2: the direct one undone, then the temporary table's
        bool porTemporal;
    };
    const QList<Caso> casos = {
        {"filas nuevas", "InnoDB", true, true, false, 1, false},
        {"una clave ya guardada", "InnoDB", true, true, true, 2, true},
        {"fuera de una transacción", "InnoDB", true, false, true, 1, true},
        {"una tabla que no deshace", "MyISAM", true, true, true, 1, true},
        {"otra condición", "InnoDB", false, true, false, 1, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const QString tabla = QStringLiteral("directo_") + c.motor;
        bases.ejecuta(bases.host(), QStringLiteral("DELETE FROM ") + tabla);
        if (c.yaHayUna)
            bases.ejecuta(bases.host(), QStringLiteral("INSERT INTO %1 VALUES ('b', 'antes')").arg(tabla));
        const QString existe = c.condicionDeLlave ? cnn->condicionDeLlave(tabla, "Clave")
                                                  : QStringLiteral("x.Texto = v.Texto AND x.Clave = v.Clave");
        // A latin1 column, as installations have, and a character it lacks: "?" either way.
        const Guardado g = guarda(tabla, existe, {{Valor("a"), Valor("uno")}, {Valor("b"), Valor("dos")},
                                                  {Valor("c"), Valor(QStringLiteral("ñ✓"))}}, c.enTransaccion);
        EXPECT_EQ(g.agregadas, c.yaHayUna ? 2 : 3);
        EXPECT_EQ(g.cargas, c.cargas);
        EXPECT_EQ(g.porTemporal, c.porTemporal);
        EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Clave, Texto FROM %1 ORDER BY Clave").arg(tabla)),
                  (QList<QStringList>{{"a", "uno"}, {"b", c.yaHayUna ? "antes" : "dos"}, {"c", QStringLiteral("ñ?")}}));
    }
}

// A value the load would cut is undone with the rest of the load, and the batch meets the
// server's refusal as statements: nothing of it stays.
TEST_F(CargaDirectaTest, UnValorQueLaCargaCortariaSeDeshaceYSeRechazaComoSentencia) {
    if (!bases.valor(bases.host(), "SELECT @@GLOBAL.sql_mode").contains("STRICT"))
        GTEST_SKIP() << "the server is not strict: it takes the values cut";
    try {
        guarda("directo_InnoDB", cnn->condicionDeLlave("directo_InnoDB", "Clave"),
               {{Valor("a"), Valor("uno")}, {Valor("b"), Valor(QString(30, u'x'))}}, true);
        ADD_FAILURE() << "stored";
    } catch (const Error& e) {
        EXPECT_TRUE(e.rechazadaPorElServidor()) << e.mensaje().toStdString();
    }
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM directo_InnoDB"), "0");
}
