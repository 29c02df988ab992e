// A recordset fetched as it is walked must give exactly what a stored one gives, and leave its
// connection ready for the next statement however it ends.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>
#include <ProxyDePrueba.h>
#include <Recordset.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

class FlujoTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(
            bases.host(),
            "CREATE TABLE tipos (Id INT AUTO_INCREMENT PRIMARY KEY, Chico TINYINT, Grande BIGINT UNSIGNED, "
            "Importe DECIMAL(14,2), Doble DOUBLE, Dia DATE, Momento DATETIME, Hora TIME, Marca TIMESTAMP NULL, "
            "Texto VARCHAR(50), Largo TEXT, Bytes VARBINARY(10), Anio YEAR) DEFAULT CHARSET=utf8mb4;"
            "INSERT INTO tipos (Chico, Grande, Importe, Doble, Dia, Momento, Hora, Marca, Texto, Largo, Bytes, "
            "Anio) VALUES (-5, 18446744073709551615, -0.10, 1.005, '2026-02-03', '2026-02-03 04:05:06', "
            "'-25:00:01', '2026-02-03 04:05:06', 'Peña 😀', 'O''Brien', 'ab', 2026),"
            "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(0, 7, 118.50, 0.1, '2026-12-31', '2026-12-31 23:59:59', '13:45:10', NULL, '', '', '', 1999)");
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override {
        bdd.CierraTabla(rs);
        bdd.CierraBdD(cnn);
        Conexion::quitaFallas();
    }

    // Every field of every row, as type and text; guardandoFilas: each row kept as it is passed
    // (Recordset::filaActual) and read only once the walk is over.
    QList<QStringList> leeTodo(bool enFlujo, bool guardandoFilas = false) {
        const QStringList campos = {"Id",   "Chico", "Grande", "Importe", "Doble", "Dia", "Momento",
                                    "Hora", "Marca", "Texto",  "Largo",   "Bytes", "Anio"};
        const bool hay = enFlujo ? bdd.RecorreTabla(rs, *cnn, "tipos order by Id", {})
                                 : bdd.AbrirTabla(rs, *cnn, "tipos order by Id");
        EXPECT_TRUE(hay);
        const auto enTexto = [&](const auto& fila) {
            QStringList f;
            for (const QString& c : campos) {
                const Valor v = fila.Campo(c);
                f << QStringLiteral("%1:%2").arg(int(v.tipo())).arg(v.texto());
            }
            return f;
        };
        QList<QStringList> filas;
        QList<FilaLeida> guardadas;
        for (; !rs->Eof(); rs->MoveNext()) {
            if (guardandoFilas)
                guardadas << rs->filaActual();
            else
                filas << enTexto(*rs);
        }
        for (const FilaLeida& fila : guardadas)
            filas << enTexto(fila);
        return filas;
    }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
    std::unique_ptr<Recordset> rs;
};

TEST_F(FlujoTest, DaLosMismosValoresQueUnaConsultaGuardada) {
    const QList<QStringList> guardada = leeTodo(false);
    ASSERT_EQ(guardada.size(), 3);
    EXPECT_EQ(leeTodo(true), guardada);
    EXPECT_EQ(rs->RecordCount(), -1);
    EXPECT_EQ(leeTodo(true, true), guardada);
    // Read to its end, the connection serves the next statement.
    EXPECT_EQ(bdd.LastRec(*cnn, "tipos"), 3);
}

TEST_F(FlujoTest, CerradoAMediasLaConexionSigueSirviendo) {
    ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "tipos", "Id"));
    rs->MoveNext();
    bdd.CierraTabla(rs);
    EXPECT_EQ(bdd.LastRec(*cnn, "tipos"), 3);
    // Reopening the same variable releases the rows left of the first walk before the new query.
    ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "tipos", "Id"));
    ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "tipos where Id > ?", "Id", {Valor(2)}));
    EXPECT_EQ(rs->Campo("Id").texto(), "3");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    EXPECT_FALSE(bdd.RecorreTabla(rs, *cnn, "tipos where Id > 3", "Id"));
}

TEST_F(FlujoTest, UnErrorDelServidorOUnaFallaProvocadaSeInforman) {
    EXPECT_THROW(bdd.RecorreTabla(rs, *cnn, "no_existe", {}), Error);
    Conexion::fallaEnSentencia(bases.host(), 1);
    EXPECT_THROW(bdd.RecorreTabla(rs, *cnn, "tipos", {}), Error);
    EXPECT_TRUE(bdd.RecorreTabla(rs, *cnn, "tipos", {}));
}

// Rows enough that the server is still sending when the link is cut: more than every buffer on
// the way (the server's, the relay's, the sockets') holds.
constexpr int kFilasLargas = 20000;

class FlujoCortadoTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(), QStringLiteral("CREATE TABLE largas (Id INT PRIMARY KEY, Texto VARCHAR(1000)); "
                                                   "INSERT INTO largas SELECT seq, REPEAT('x', 1000) FROM seq_1_to_%1")
                                        .arg(kFilasLargas));
        bases.configura(bdd, bases.host());
        bdd.cPuerto = QString::number(proxy.puerto());
        // A frozen link ends in this many seconds rather than the default two minutes.
        bdd.iSegundosDeEspera = 2;
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
    }
    void TearDown() override {
        bdd.CierraTabla(rs);
        bdd.CierraBdD(cnn);
    }

    BasesDePrueba bases;
    ProxyDePrueba proxy{QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto()};
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
    std::unique_ptr<Recordset> rs;
};

TEST_F(FlujoCortadoTest, UnaLecturaEnteraPorElRelevoLlegaAlFinSinError) {
    ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "largas", "Id, Texto"));
    int filas = 0;
    for (; !rs->Eof(); rs->MoveNext())
        ++filas;
    EXPECT_EQ(filas, kFilasLargas);
}

// A link reset or frozen part way through the rows must end the walk with an error naming the
// server, never with an end of rows that would pass the rows read so far for the whole table.
TEST_F(FlujoCortadoTest, UnEnlaceCortadoOCongeladoAMediasEsUnError) {
    enum class Como { Corta, Congela };
    for (const Como como : {Como::Corta, Como::Congela}) {
        SCOPED_TRACE(como == Como::Corta ? "corta" : "congela");
        proxy.sigue();
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
        ASSERT_TRUE(bdd.RecorreTabla(rs, *cnn, "largas", "Id, Texto"));
        for (int i = 0; i < 10; ++i)
            rs->MoveNext();
        if (como == Como::Corta)
            proxy.corta();
        else
            proxy.congela();
        int filas = 10;
        try {
            for (; !rs->Eof(); rs->MoveNext())
                ++filas;
            ADD_FAILURE() << "the walk ended after " << filas << " rows without an error";
        } catch (const Error& e) {
            EXPECT_LT(filas, kFilasLargas);
            const QString donde = QStringLiteral("127.0.0.1:%1/%2").arg(proxy.puerto()).arg(bases.host());
            EXPECT_TRUE(e.mensaje().contains(donde)) << e.mensaje().toStdString();
            EXPECT_TRUE(e.mensaje().contains(QStringLiteral("largas"))) << e.mensaje().toStdString();
            EXPECT_FALSE(e.mensaje().contains(ServidorDePrueba::password())) << e.mensaje().toStdString();
        }
        bdd.CierraTabla(rs);
        bdd.CierraBdD(cnn);
    }
}

} // namespace
