// The optional encryption keys of "Conexión remota": read as they are, never written, and carried
// to the platform's link only. The end-to-end case uses the TLS server of ctest's mariadb_tls
// fixture (folder in LQ_TLS_DIR).
#include <EntornoDePrueba.h>
#include <LeeConfiguracion.h>

#include <Conexion.h>
#include <LibVXRT.h>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Converts a QString so that gtest failure messages print readable text.
std::string s(const QString& t) {
    return t.toStdString();
}

// Reads a whole file as UTF-8 and throws if it cannot be opened, so a missing fixture file fails
// the test loudly.
QString leeArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + ruta.toStdString());
    return QString::fromUtf8(f.readAll());
}

// Folder of the TLS fixture taken from LQ_TLS_DIR. It throws when the variable is empty, so
// running the suite outside ctest fails with a clear message.
QString carpetaTLS() {
    const QString dir = qEnvironmentVariable("LQ_TLS_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("LQ_TLS_DIR is not set: run the tests through ctest, which starts the TLS server");
    return dir;
}

// Fixed day for LeeConfiguracion, as in the other suite.
const QDate kHoy(2026, 12, 12);

class LeeConfiguracionTLSTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    EntornoDePrueba t{bases};
    hostlib::LibVXRT& lib = *t.e.oLibVXRT;
    hostlib::BasesDD& remota = *t.e.oBdDRemota;
    hostlib::BasesDD& local = *t.e.oBdDLocal;

    // Reads a key of ConexionRemota::seccion from this environment's settings file as stored.
    QString lee(const QString& clave) const { return lib.LeeIni(ConexionRemota::seccion, clave, t.e.ajustes.ruta()); }
    void escribe(const QString& clave, const QString& valor) {
        lib.EscribeIni(ConexionRemota::seccion, clave, valor, t.e.ajustes.ruta());
    }
};

TEST_F(LeeConfiguracionTLSTest, SinLasClavesElArchivoQuedaComoEstabaYSoloLaRemotaIntentaTLS) {
    // Two starts over a new file, so the second can be compared with what the first wrote.
    LeeConfiguracion(t.e, kHoy);
    const QString primera = leeArchivo(t.e.ajustes.ruta());
    LeeConfiguracion(t.e, kHoy);

    // The second start changes nothing in the file.
    EXPECT_EQ(s(leeArchivo(t.e.ajustes.ruta())), s(primera));
    EXPECT_FALSE(primera.contains(ConexionRemota::requiereTLS, Qt::CaseInsensitive)) << s(primera);
    EXPECT_FALSE(primera.contains(ConexionRemota::certificadoCA, Qt::CaseInsensitive)) << s(primera);
    // With neither key present, the remote link tries TLS but does not require it and uses no CA
    // file.
    EXPECT_TRUE(remota.bUsaTLS);
    EXPECT_FALSE(remota.bRequiereTLS);
    EXPECT_TRUE(remota.cCertificadoCA.isEmpty());
    // The host's database keeps its link as it was.
    EXPECT_FALSE(local.bUsaTLS);
    EXPECT_FALSE(local.bRequiereTLS);
    EXPECT_TRUE(local.cCertificadoCA.isEmpty());
}

// Yes values are S, s, Sí and si, and no values are N, no and a blank. Anything else requires TLS
// and is logged. A relative CA path is trimmed and resolved under t.e.carpeta, with ".." cleaned;
// an absolute path is kept and an empty one stays empty.
TEST_F(LeeConfiguracionTLSTest, LasClavesSeLeenEnClaroYUnValorDudosoExigeTLS) {
    const struct {
        const char* requiere;
        const char* ca;
        bool exige;
        QString ruta; // where the CA is looked for
        bool registra;
    } casos[] = {
        {"S", "", true, QString(), false},
        {"s", "/etc/lq/ca.pem", true, QStringLiteral("/etc/lq/ca.pem"), false},
        {"Sí", " ca.pem ", true, t.e.carpeta + QStringLiteral("/ca.pem"), false},
        {"si", "certs/ca.pem", true, t.e.carpeta + QStringLiteral("/certs/ca.pem"), false},
        {"N", "../ca.pem", false, QDir::cleanPath(t.e.carpeta + QStringLiteral("/../ca.pem")), false},
        {"no", "", false, QString(), false},
        {" ", "", false, QString(), false},
        {"quizá", "", true, QString(), true},
        {"1", "", true, QString(), true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.requiere);
        // Each case starts from no file and no log, so the log check sees only this start.
        QFile::remove(t.e.ajustes.ruta());
        QFile::remove(t.bitacora.ruta());
        // A plain file: the start that enciphers the connection keys leaves these two alone.
        escribe(QStringLiteral("Info. encriptada"), QStringLiteral("N"));
        escribe(ConexionRemota::requiereTLS, QString::fromUtf8(c.requiere));
        escribe(ConexionRemota::certificadoCA, QString::fromUtf8(c.ca));
        // Compared with what the file returns rather than the raw text, because the stored form of
        // a blank value is up to the INI writer.
        const QString requiereEnArchivo = lee(ConexionRemota::requiereTLS);

        LeeConfiguracion(t.e, kHoy);

        EXPECT_EQ(remota.bRequiereTLS, c.exige);
        EXPECT_EQ(s(remota.cCertificadoCA), s(c.ruta));
        // Both TLS keys are left exactly as they were read before the start.
        EXPECT_EQ(s(lee(ConexionRemota::requiereTLS)), s(requiereEnArchivo));
        EXPECT_EQ(s(lee(ConexionRemota::certificadoCA)), s(QString::fromUtf8(c.ca)));
        // The flag still becomes S, since the connection keys were enciphered.
        EXPECT_EQ(lee(QStringLiteral("Info. encriptada")), QStringLiteral("S"));
        // Only the doubtful values "quizá" and "1" produce this log line.
        EXPECT_EQ(t.log().contains(QStringLiteral("no es S ni N; se exige TLS")), c.registra) << s(t.log());
    }
}

// From the settings file to the link: required TLS with the CA that signed the server's
// certificate connects encrypted; the same settings against a server without TLS refuse.
TEST_F(LeeConfiguracionTLSTest, ElArchivoQueExigeTLSConectaCifradoOSeNiega) {
    // Throws at once when the ctest fixture is not running.
    const QString carpeta = carpetaTLS();
    const struct {
        const char* nombre;
        QString puerto, password;
        bool abre;
    } casos[] = {
        {"servidor con TLS", leeArchivo(carpeta + QStringLiteral("/port")).trimmed(),
         leeArchivo(carpeta + QStringLiteral("/password")).trimmed(), true},
        {"servidor sin TLS", QString::number(ServidorDePrueba::puerto()), ServidorDePrueba::password(), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The whole settings file is rebuilt in plain text for each case, with TLS required and
        // the fixture's CA.
        QFile::remove(t.e.ajustes.ruta());
        escribe(QStringLiteral("Servidor"), QStringLiteral("127.0.0.1"));
        escribe(QStringLiteral("Base de datos"), QStringLiteral("mysql"));
        escribe(QStringLiteral("Usuario"), ServidorDePrueba::usuario());
        escribe(QStringLiteral("Puerto"), c.puerto);
        escribe(QStringLiteral("Password"), c.password);
        escribe(QStringLiteral("Info. encriptada"), QStringLiteral("N"));
        escribe(ConexionRemota::requiereTLS, QStringLiteral("S"));
        escribe(ConexionRemota::certificadoCA, carpeta + QStringLiteral("/tls/ca.pem"));

        LeeConfiguracion(t.e, kHoy);
        std::unique_ptr<hostlib::Conexion> cnn;
        // Opens the remote database with the settings LeeConfiguracion produced.
        const bool abre = remota.AbrirBdD(cnn, remota.cMiBase);

        // Prints the last error when the outcome does not match the case.
        ASSERT_EQ(abre, c.abre) << s(remota.ultimoError());
        if (abre) {
            // A non-empty cipher shows the link really was encrypted.
            EXPECT_FALSE(cnn->cifrado().isEmpty());
            remota.CierraBdD(cnn);
        } else {
            EXPECT_TRUE(remota.ultimoError().contains(QStringLiteral("el servidor no ofrece conexión cifrada (TLS)")))
                << s(remota.ultimoError());
            // The refusal message must not contain the password.
            EXPECT_FALSE(remota.ultimoError().contains(c.password));
        }
        // The markers were still made through the host's own, unencrypted link.
        EXPECT_EQ(
            bases.valor(bases.host(), QStringLiteral("SELECT COUNT(*) FROM configura WHERE Dato LIKE '%_Quirolan'")),
            QStringLiteral("3"));
    }
}

} // namespace
