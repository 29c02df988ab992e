// The host database's lock (GET_LOCK "LealtadQuirolan." and the host database's name), which keeps
// out runs from other program folders and machines, as an unattended run meets it: at its start-up
// and between its jobs. The other run is a connection of this test holding that lock, as another
// run's job does for as long as it works.
#include "ProgramaDePrueba.h"

#include <Conexion.h>
#include <CorridaSinVentana.h>
#include <modComun.h>

#include <Administracion.h>

#include <memory>
#include <stdexcept>

namespace {

const QString kOcupada = QStringLiteral("otra corrida de LealtadQuirolan ya ejecuta un trabajo con la base de datos");

// Another run's job on the same host database, from another folder or machine.
class OtraCorrida {
public:
    explicit OtraCorrida(const QString& base) : m_base(base), m_candado(hostlib::Conexion::nombreDeCandado(base)) {}
    // Waits a little: the run's own job may have just closed its connection, which the server is
    // still letting go.
    bool toma() {
        try {
            m_enlace = std::make_unique<Administracion>(m_base);
            hostlib::Resultado q = m_enlace->corre(QStringLiteral("SELECT GET_LOCK('%1', 10)").arg(m_candado));
            return q.next() && q.value(0).toInt() == 1;
        } catch (const std::runtime_error&) {
            return false;
        }
    }
    void suelta() { m_enlace.reset(); }

private:
    QString m_base;
    QString m_candado;
    std::unique_ptr<Administracion> m_enlace;
};

class CandadoDeLaBaseTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};
    OtraCorrida otra{bases.host()};

    QString marcadores() const {
        return bases.valor(bases.host(), "SELECT COUNT(*) FROM configura WHERE Dato LIKE '%\\_Quirolan'");
    }
};

// The unattended start-up creates the missing markers under the database's lock: with another run
// holding it, the run is refused with 3 before it writes a marker, with and without a window.
TEST_F(CandadoDeLaBaseTest, ConLaBaseTomadaElArranqueAutomaticoNoEscribeMarcadoresYSeRechaza) {
    ASSERT_TRUE(otra.toma());
    for (bool conVentana : {false, true}) {
        SCOPED_TRACE(conVentana ? "con ventana" : "sin ventana");
        QFile::remove(programa.rutaLog());
        const Corrida c = programa.corre({QStringLiteral("/c")}, conVentana);
        EXPECT_EQ(c.codigo, modComun::kEstadoOcupado) << c.errores.toStdString();
        EXPECT_TRUE(c.log.contains(QStringLiteral("No se inició la corrida automática (/c): ") + kOcupada))
            << c.log.toStdString();
        EXPECT_FALSE(c.log.contains(QStringLiteral("Inicia: Leer clientes"))) << c.log.toStdString();
        EXPECT_EQ(marcadores(), "0");
    }
    otra.suelta();
    const Corrida c = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    EXPECT_EQ(marcadores(), "3");
}

// Each job takes the database's lock on its own connection, so another run may take it between two
// jobs of "/c /v /p". Status 3 says that nothing was done: it stays for a run refused before its
// first job; a run refused after a job did its work did not finish, ends with 1 and names the jobs
// done and those left for the next run.
TEST_F(CandadoDeLaBaseTest, UnaCorridaRechazadaDespuesDeUnTrabajoNoTerminaConElEstadoDeNadaHecho) {
    const struct {
        const char* tomadaAntesDe; // the job before which the other run takes the database
        int codigo;
        const char* hechos;
        const char* pendientes;
    } casos[] = {
        {"Leer clientes", modComun::kEstadoOcupado, "", "Leer clientes, Grabar ventas, Leer promociones"},
        {"Grabar ventas", 1, "Leer clientes", "Grabar ventas, Leer promociones"},
        {"Leer promociones", 1, "Leer clientes, Grabar ventas", "Leer promociones"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.tomadaAntesDe);
        QFile::remove(programa.rutaLog());
        int codigo = -1;
        {
            modComun comun(programa.ruta());
            CorridaSinVentana corrida(comun, QStringLiteral("/c /v /p"));
            const QString antes = QStringLiteral("Proceso automático, ") + QString::fromUtf8(caso.tomadaAntesDe);
            comun.bitacora().alRegistrar = [&](const QString& linea) {
                if (linea == antes) {
                    EXPECT_TRUE(otra.toma());
                }
            };
            codigo = corrida.ejecuta();
            comun.bitacora().alRegistrar = nullptr;
        }
        otra.suelta();
        EXPECT_EQ(codigo, caso.codigo);
        const QString log = programa.log();
        EXPECT_TRUE(
            log.contains(QStringLiteral("No se hizo %1: ").arg(QString::fromUtf8(caso.tomadaAntesDe)) + kOcupada))
            << log.toStdString();
        const QString noTermino = QStringLiteral("La corrida automática no terminó");
        if (caso.codigo == 1) {
            EXPECT_TRUE(
                log.contains(noTermino + QStringLiteral(": otra corrida tomó la base de datos del host entre "
                                                        "dos trabajos. Se hizo: %1. No se hizo: %2; lo hará "
                                                        "la siguiente corrida.")
                                             .arg(QString::fromUtf8(caso.hechos), QString::fromUtf8(caso.pendientes))))
                << log.toStdString();
        } else {
            EXPECT_FALSE(log.contains(noTermino)) << log.toStdString();
        }
    }
    // With the database free again the next run does everything.
    const Corrida c = programa.corre({QStringLiteral("/c/v/p")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
}

} // namespace
