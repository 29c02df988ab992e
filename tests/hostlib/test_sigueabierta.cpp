// A link the server or something between has closed is seen closed without a round trip; a live
// idle one is not.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>
#include <ProxyDePrueba.h>

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace hostlib;

namespace {

class SigueAbiertaTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(), "CREATE TABLE t (Id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)");
        bases.configura(bdd, bases.host());
        bdd.cPuerto = QString::number(proxy.puerto());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override { bdd.CierraBdD(cnn); }

    // Whether the link is seen closed within the wait, looking every few milliseconds.
    bool seVeCerradaEn(int milisegundos) const {
        const QDeadlineTimer plazo(milisegundos);
        while (cnn->sigueAbierta() && !plazo.hasExpired())
            QThread::msleep(20);
        return !cnn->sigueAbierta();
    }

    qint64 idDeLaConexion() const {
        hostlib::Resultado q = cnn->consulta("SELECT CONNECTION_ID()");
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    BasesDePrueba bases;
    ProxyDePrueba proxy{QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto()};
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

TEST_F(SigueAbiertaTest, UnaConexionVivaYQuietaSigueAbierta) {
    EXPECT_TRUE(cnn->sigueAbierta());
    // After a stored result, a streamed one read to its end, and a while idle.
    EXPECT_EQ(bdd.LastRec(*cnn, "t"), 3);
    std::unique_ptr<Recordset> rs;
    ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "t", "Id"));
    while (!rs->Eof())
        rs->MoveNext();
    bdd.CierraTabla(rs);
    EXPECT_FALSE(seVeCerradaEn(500));
    EXPECT_EQ(bdd.LastRec(*cnn, "t"), 3);
}

TEST_F(SigueAbiertaTest, UnaConexionCerradaPorElServidorOEnMedioSeVeCerrada) {
    struct Caso {
        const char* nombre;
        std::function<void()> cierra;
    };
    const Caso casos[] = {
        {"KILL desde otra conexión",
         [&] { bases.ejecuta(bases.host(), QStringLiteral("KILL CONNECTION %1").arg(idDeLaConexion())); }},
        {"el servidor la deja por inactiva", [&] { cnn->Execute("SET SESSION wait_timeout = 1"); }},
        {"el relevo corta el enlace", [&] { proxy.corta(); }},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        proxy.sigue();
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
        ASSERT_TRUE(cnn->sigueAbierta());
        caso.cierra();
        EXPECT_TRUE(seVeCerradaEn(3000));
        // The next statement indeed fails.
        EXPECT_THROW(cnn->Execute("SELECT 1"), Error);
    }
}

} // namespace
