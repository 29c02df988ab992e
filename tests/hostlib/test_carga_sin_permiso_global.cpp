// A server that does not take loads from the client (local_infile off, as MySQL 8 ships): the
// rows go as statements, the same rows, and the link stops asking.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <CargaDesde.h>
#include <Conexion.h>
#include <CosturasDePrueba.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

TEST(CargaSinPermiso, LasFilasVanComoSentenciasYElEnlaceDejaDePedirla) {
    BasesDePrueba bases;
    bases.ejecuta(bases.host(), "CREATE TABLE destino (Id INT AUTO_INCREMENT PRIMARY KEY, Clave VARCHAR(20) NOT NULL)");
    // The server is every test's: its setting comes back however this test ends.
    struct Restaura {
        const BasesDePrueba& bases;
        QString antes = bases.valor(bases.host(), "SELECT @@GLOBAL.local_infile");
        ~Restaura() { bases.ejecuta(bases.host(), QStringLiteral("SET GLOBAL local_infile = %1").arg(antes)); }
    } restaura{bases};
    bases.ejecuta(bases.host(), "SET GLOBAL local_infile = 0");
    const CargaDesde carga(1);
    BasesDD bdd;
    bases.configura(bdd, bases.host());
    std::unique_ptr<Conexion> cnn;
    ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();

    const auto guarda = [&](const QStringList& claves) {
        return cnn->insertaFaltantes("destino", {"Clave"}, "x.Clave = v.Clave", claves.size(),
                                     [&](qsizetype i, QList<QList<Valor>>& g) { g << QList<Valor>{Valor(claves.at(i))}; });
    };
    const qint64 s0 = cnn->sentencias();
    EXPECT_EQ(guarda({"a", "b"}), 2);
    // The refused load, then the statement.
    EXPECT_EQ(cnn->sentencias() - s0, 2);
    const qint64 s1 = cnn->sentencias();
    EXPECT_EQ(guarda({"b", "c"}), 1);
    EXPECT_EQ(cnn->sentencias() - s1, 1) << "the link asked again";
    EXPECT_EQ(bases.valor(bases.host(), "SELECT GROUP_CONCAT(Clave ORDER BY Id) FROM destino"), "a,b,c");

    bdd.CierraBdD(cnn);
}
