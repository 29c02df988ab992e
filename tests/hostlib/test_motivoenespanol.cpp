// The reasons an administrator reads when a database does not open or a link drops: the Spanish
// reason first, the client library's own words after it, never the password; and a link lost at
// once is not taken for a server that stopped answering.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace hostlib;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

TEST(MotivoEnEspanolTest, UnaBaseQueNoAbreDiceElMotivoEnEspanolYLuegoElDelCliente) {
    BasesDePrueba bases;
    const struct {
        const char* nombre;
        std::function<void(BasesDD&)> cambia;
        const char* razon;
        const char* delCliente;
    } casos[] = {
        {"contraseña equivocada", [](BasesDD& b) { b.cPassword = QStringLiteral("no-es-esta-3x7"); },
         "el servidor rechazó el usuario o la contraseña", "Access denied"},
        {"base que no existe", [](BasesDD& b) { b.cMiBase = QStringLiteral("lq_no_existe"); },
         "esa base de datos no existe en el servidor", "Unknown database"},
        {"puerto sin servidor", [](BasesDD& b) { b.cPuerto = QStringLiteral("1"); },
         "no se pudo conectar con el servidor", "Can't connect"},
        {"nombre que no existe", [](BasesDD& b) { b.cRuta = QStringLiteral("servidor.invalid"); },
         "no se encontró ningún servidor con ese nombre", "server host"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        BasesDD bdd;
        bases.configura(bdd, bases.host());
        c.cambia(bdd);
        std::unique_ptr<Conexion> cnn;

        ASSERT_FALSE(bdd.AbrirBdD(cnn, bdd.cMiBase));

        const QString error = bdd.ultimoError();
        const qsizetype razon = error.indexOf(QString::fromUtf8(c.razon));
        EXPECT_GE(razon, 0) << s(error);
        EXPECT_GT(error.indexOf(QString::fromLatin1(c.delCliente)), razon) << s(error);
        EXPECT_FALSE(error.contains(bdd.cPassword)) << s(error);
    }
}

// With a wait of 2 s, a link killed under the program fails its next statement within
// milliseconds: that is a lost link, not a server that did not answer in 2 seconds (as a slip
// between seconds and milliseconds in the wait's arithmetic would report it).
TEST(MotivoEnEspanolTest, UnEnlacePerdidoAlInstanteNoSeReportaComoEsperaVencida) {
    BasesDePrueba bases;
    BasesDD bdd;
    bases.configura(bdd, bases.host());
    bdd.iSegundosDeEspera = 2;
    std::unique_ptr<Conexion> cnn;
    ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << s(bdd.ultimoError());
    hostlib::Resultado q = cnn->consulta(QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_TRUE(q.next());
    bases.ejecuta(bases.host(), QStringLiteral("KILL CONNECTION %1").arg(q.value(0).toLongLong()));

    QString error;
    try {
        cnn->Execute(QStringLiteral("DO 1"));
    } catch (const Error& e) {
        error = e.mensaje();
    }

    ASSERT_FALSE(error.isEmpty()) << "a statement on a killed link must fail";
    EXPECT_FALSE(error.contains(QStringLiteral("no respondió"))) << s(error);
    EXPECT_TRUE(error.contains(QStringLiteral("el servidor cerró la conexión")) ||
                error.contains(QStringLiteral("se perdió la conexión con el servidor")))
        << s(error);
}

} // namespace
