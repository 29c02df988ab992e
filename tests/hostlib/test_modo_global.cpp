// The program's session keeps the server's own sql_mode. The server's global mode is changed here
// for the moment a connection opens, so these tests run alone (RUN_SERIAL in tests/CMakeLists.txt):
// every other test's connection would take the mode too.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

// The modes of a sql_mode in one order, whatever order the server gives them in.
std::string enOrden(const QString& modo) {
    QStringList p = modo.split(u',', Qt::SkipEmptyParts);
    p.sort();
    return p.join(u',').toStdString();
}

class ModoDelServidorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An installation's column that the program never fills, NOT NULL and without a default.
        bases.ejecuta(bases.host(), "CREATE TABLE extra (Id INT PRIMARY KEY, Texto VARCHAR(20) NULL, "
                                    "Sucursal INT NOT NULL)");
        bases.configura(bdd, bases.host());
        antes = bases.valor(bases.host(), "SELECT @@GLOBAL.sql_mode");
    }
    void TearDown() override {
        bdd.CierraBdD(cnn);
        restaura();
    }
    void restaura() { bases.ejecuta(bases.host(), QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(antes)); }

    // The program's connection, opened while the server's mode is modo.
    void abreCon(const QString& modo) {
        bases.ejecuta(bases.host(), QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(modo));
        const bool abierta = bdd.AbrirBdD(cnn, bases.host());
        restaura();
        ASSERT_TRUE(abierta) << bdd.ultimoError().toStdString();
    }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
    QString antes;
};

TEST_F(ModoDelServidorTest, LaSesionGuardaElModoDelServidorSalvoLasBarrasSinEscape) {
    struct Caso {
        const char* servidor;
        const char* sesion;
        bool guardaSinLaColumna; // a row that leaves Sucursal out goes in (as 0, with a warning)
    };
    const Caso casos[] = {
        {"ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION", "ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION",
         true},
        {"NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION", "NO_ENGINE_SUBSTITUTION", true},
        {"", "", true},
        {"STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES", "STRICT_TRANS_TABLES", false},
        {"STRICT_ALL_TABLES", "STRICT_ALL_TABLES", false},
    };
    const QString texto = QStringLiteral("a\\b'c");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.servidor);
        bases.ejecuta(bases.host(), "DELETE FROM extra");
        abreCon(QString::fromLatin1(caso.servidor));
        hostlib::Resultado q = cnn->consulta(QStringLiteral("SELECT @@SESSION.sql_mode"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(enOrden(q.value(0).toString()), enOrden(QString::fromLatin1(caso.sesion)));
        try {
            cnn->insertaFilas("extra", {"Id", "Texto"}, {{Valor(1), Valor(texto)}});
            EXPECT_TRUE(caso.guardaSinLaColumna);
            // The backslash is escaped, and the server reads it as an escape.
            EXPECT_EQ(bases.valor(bases.host(), "SELECT CONCAT(Texto, '|', Sucursal) FROM extra"), texto + "|0");
        } catch (const Error& e) {
            EXPECT_FALSE(caso.guardaSinLaColumna) << e.mensaje().toStdString();
            EXPECT_TRUE(e.rechazadaPorElServidor()) << e.mensaje().toStdString();
        }
        // A bound value with a backslash, through the driver's path.
        cnn->Execute("DELETE FROM extra");
        cnn->Execute("INSERT INTO extra (Id, Texto, Sucursal) VALUES (?, ?, ?)", {Valor(2), Valor(texto), Valor(3)});
        EXPECT_EQ(bases.valor(bases.host(), "SELECT Texto FROM extra WHERE Id = 2"), texto);
        bdd.CierraBdD(cnn);
    }
}

} // namespace
