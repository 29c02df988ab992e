// The encrypted link: a second private server offers TLS with a certificate made by ctest's
// mariadb_tls fixture (folder in LQ_TLS_DIR: tls/ca.pem signed it, tls/otra-ca.pem did not); a
// third (LQ_TLS_OTRO_DIR) has a certificate its own CA issued for another name, "otro.ejemplo";
// the usual test server offers none.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <VariableDeEntorno.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace hostlib;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

QString carpetaTLS(const char* variable = "LQ_TLS_DIR") {
    const QString dir = qEnvironmentVariable(variable);
    if (dir.isEmpty())
        throw std::runtime_error(std::string(variable) +
                                 " is not set: run the tests through ctest, which starts the TLS servers");
    return dir;
}

QString leeArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + ruta.toStdString());
    return QString::fromUtf8(f.readAll()).trimmed();
}

enum class Servidor { ConTLS, OtroNombre, SinTLS };
// Sistema: no CA file, the server's CA among the system's authorities (SSL_CERT_FILE, which
// OpenSSL reads in place of the system's list).
enum class CA { Ninguno, DelServidor, Sistema, Otro, NoExiste, NoEsCertificado, RutaConPuntoYComa };

struct Caso {
    const char* nombre;
    Servidor servidor;
    bool usa;
    bool requiere;
    CA ca;
    bool abre;
    bool cifrada;
    const char* motivo; // part of the reason when it does not open
};

class TLSTest : public ::testing::Test {
protected:
    void apunta(BasesDD& bdd, Servidor servidor) const {
        bdd.cRuta = QStringLiteral("127.0.0.1");
        bdd.cUsuario = QStringLiteral("lq");
        bdd.cMiBase = QStringLiteral("mysql");
        if (servidor != Servidor::SinTLS) {
            const QString carpeta = carpetaDe(servidor);
            bdd.cPuerto = leeArchivo(carpeta + QStringLiteral("/port"));
            bdd.cPassword = leeArchivo(carpeta + QStringLiteral("/password"));
        } else {
            bdd.cPuerto = QString::number(ServidorDePrueba::puerto());
            bdd.cPassword = ServidorDePrueba::password();
        }
    }

    static QString carpetaDe(Servidor servidor) {
        return servidor == Servidor::OtroNombre ? carpetaTLS("LQ_TLS_OTRO_DIR") : carpetaTLS();
    }

    QString rutaDe(CA ca, Servidor servidor = Servidor::ConTLS) {
        const QString tls = carpetaDe(servidor) + QStringLiteral("/tls/");
        switch (ca) {
        case CA::Ninguno:
        case CA::Sistema:
            return {};
        case CA::DelServidor:
            return tls + QStringLiteral("ca.pem");
        case CA::Otro:
            return tls + QStringLiteral("otra-ca.pem");
        case CA::NoExiste:
            return tls + QStringLiteral("no-existe.pem");
        case CA::NoEsCertificado:
            return tls + QStringLiteral("servidor.ext");
        case CA::RutaConPuntoYComa: {
            const QString dir = temporal.filePath(QStringLiteral("a;b"));
            QDir().mkpath(dir);
            QFile::copy(tls + QStringLiteral("ca.pem"), dir + QStringLiteral("/ca.pem"));
            return dir + QStringLiteral("/ca.pem");
        }
        }
        return {};
    }

    QTemporaryDir temporal;
};

TEST_F(TLSTest, ElEnlaceSeCifraSeVerificaOSeRechazaSegunLoPedido) {
    const QString exige =
        QStringLiteral("el servidor no ofrece conexión cifrada (TLS) y el archivo de configuración la exige");
    const QByteArray exigeUtf8 = exige.toUtf8();
    const Caso casos[] = {
        // The host's database: nothing asked, nothing changes.
        {"sin TLS pedido", Servidor::ConTLS, false, false, CA::Ninguno, true, false, ""},
        {"sin TLS pedido, servidor sin TLS", Servidor::SinTLS, false, false, CA::Ninguno, true, false, ""},
        // TLS when offered, verifying nothing: a server under another name is taken too.
        {"usa TLS", Servidor::ConTLS, true, false, CA::Ninguno, true, true, ""},
        {"usa TLS, servidor sin TLS sigue sin cifrar", Servidor::SinTLS, true, false, CA::Ninguno, true, false, ""},
        {"usa TLS, certificado de otro nombre", Servidor::OtroNombre, true, false, CA::Ninguno, true, true, ""},
        // Required: verified against the system's authorities.
        {"requiere TLS, CA del sistema", Servidor::ConTLS, true, true, CA::Sistema, true, true, ""},
        {"requiere TLS solo, CA del sistema", Servidor::ConTLS, false, true, CA::Sistema, true, true, ""},
        {"requiere TLS, CA ajena al sistema", Servidor::ConTLS, true, true, CA::Ninguno, false, false,
         "no lo firmó ninguna autoridad de confianza del sistema"},
        {"requiere TLS, CA del sistema, certificado de otro nombre", Servidor::OtroNombre, true, true, CA::Sistema,
         false, false, "el certificado del servidor no es para el nombre \"127.0.0.1\""},
        {"requiere TLS, servidor sin TLS", Servidor::SinTLS, true, true, CA::Ninguno, false, false,
         exigeUtf8.constData()},
        // Verified against a CA.
        {"requiere TLS con la CA correcta", Servidor::ConTLS, true, true, CA::DelServidor, true, true, ""},
        {"CA correcta sin requerir", Servidor::ConTLS, true, false, CA::DelServidor, true, true, ""},
        {"CA que firmó un certificado de otro nombre", Servidor::OtroNombre, true, false, CA::DelServidor, false,
         false, "el certificado del servidor no es para el nombre \"127.0.0.1\""},
        {"CA que no firmó el certificado", Servidor::ConTLS, true, true, CA::Otro, false, false,
         "el certificado del servidor no se pudo verificar con el certificado CA"},
        {"CA que no firmó, sin requerir", Servidor::ConTLS, true, false, CA::Otro, false, false,
         "el certificado del servidor no se pudo verificar con el certificado CA"},
        {"CA nombrada, servidor sin TLS", Servidor::SinTLS, true, false, CA::DelServidor, false, false,
         "no ofrece conexión cifrada (TLS) y el archivo de configuración nombra el certificado CA"},
        {"CA que no existe", Servidor::ConTLS, true, true, CA::NoExiste, false, false,
         "no se encontró el certificado CA"},
        {"CA que no existe, servidor sin TLS", Servidor::SinTLS, true, false, CA::NoExiste, false, false,
         "no se encontró el certificado CA"},
        {"CA que no es un certificado", Servidor::ConTLS, true, true, CA::NoEsCertificado, false, false,
         "el certificado del servidor no se pudo verificar con el certificado CA"},
        // The path goes to the client library as it is: neither ';' nor blanks stand in its way.
        {"ruta de la CA con punto y coma", Servidor::ConTLS, true, true, CA::RutaConPuntoYComa, true, true, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        BasesDD bdd;
        apunta(bdd, c.servidor);
        bdd.bUsaTLS = c.usa;
        bdd.bRequiereTLS = c.requiere;
        bdd.cCertificadoCA = rutaDe(c.ca, c.servidor);
        // Unset, OpenSSL's own variable would let the machine's list decide; an empty file trusts none.
        QString sistema = carpetaDe(c.servidor) + QStringLiteral("/tls/ca.pem");
        if (c.ca != CA::Sistema) {
            sistema = temporal.filePath(QStringLiteral("ninguna.pem"));
            QFile(sistema).open(QIODevice::WriteOnly);
        }
        const VariableDeEntorno almacen("SSL_CERT_FILE", QFile::encodeName(sistema));
        std::unique_ptr<Conexion> cnn;

        const bool abre = bdd.AbrirBdD(cnn, QString());

        // Every case is tried: a wrong one is reported and the next goes on.
        EXPECT_EQ(abre, c.abre) << s(bdd.ultimoError());
        if (abre != c.abre) {
            bdd.CierraBdD(cnn);
            continue;
        }
        if (!abre) {
            EXPECT_EQ(cnn, nullptr);
            const QString error = bdd.ultimoError();
            EXPECT_TRUE(error.startsWith(
                QStringLiteral("No se pudo abrir la base de datos 127.0.0.1:%1/mysql").arg(bdd.cPuerto)))
                << s(error);
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.motivo))) << s(error);
            // A reason about the CA file names it.
            if (QString::fromUtf8(c.motivo).contains(QStringLiteral("certificado CA"))) {
                EXPECT_TRUE(error.contains(QFileInfo(bdd.cCertificadoCA).fileName())) << s(error);
            }
            EXPECT_FALSE(error.contains(bdd.cPassword)) << "the password leaked into: " << s(error);
            continue;
        }
        EXPECT_EQ(!cnn->cifrado().isEmpty(), c.cifrada) << s(cnn->cifrado());
        // The server's own word on this session, through an ordinary statement.
        hostlib::Resultado q = cnn->consulta(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_version'"));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(!q.value(1).toString().isEmpty(), c.cifrada) << s(q.value(1).toString());
        if (c.cifrada) {
            hostlib::Resultado cifrado = cnn->consulta(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
            ASSERT_TRUE(cifrado.next());
            EXPECT_EQ(s(cnn->cifrado()), s(cifrado.value(1).toString()));
        }
        // What the log says of the link: server, port, database, and TLS with its cipher or none.
        const QString resumen = cnn->resumenDelEnlace();
        EXPECT_TRUE(resumen.startsWith(QStringLiteral("127.0.0.1:%1/mysql (usuario lq), ").arg(bdd.cPuerto)))
            << s(resumen);
        EXPECT_TRUE(resumen.endsWith(c.cifrada ? QStringLiteral(", TLS con cifrado ") + cnn->cifrado()
                                               : QStringLiteral(", sin TLS (enlace sin cifrar)")))
            << s(resumen);
        bdd.CierraBdD(cnn);
    }
}

// A refused link leaves the object ready for the next try: the reason is cleared by a success.
TEST_F(TLSTest, UnRechazoNoImpideElSiguienteIntento) {
    BasesDD bdd;
    apunta(bdd, Servidor::SinTLS);
    bdd.bRequiereTLS = true;
    std::unique_ptr<Conexion> cnn;
    ASSERT_FALSE(bdd.AbrirBdD(cnn, QString()));
    EXPECT_FALSE(bdd.ultimoError().isEmpty());

    apunta(bdd, Servidor::ConTLS);
    bdd.cCertificadoCA = rutaDe(CA::DelServidor);
    ASSERT_TRUE(bdd.AbrirBdD(cnn, QString())) << s(bdd.ultimoError());
    EXPECT_FALSE(cnn->cifrado().isEmpty());
    EXPECT_TRUE(bdd.ultimoError().isEmpty());
    // The link carries the program's statements as any other.
    hostlib::Resultado q =
        cnn->consulta(QStringLiteral("SELECT COUNT(*) FROM user WHERE User = ?"), {Valor(bdd.cUsuario)});
    ASSERT_TRUE(q.next());
    EXPECT_GE(q.value(0).toInt(), 1);
    bdd.CierraBdD(cnn);
}

// An encrypted link, whose bytes cannot be read without the client library: idle it looks open,
// killed it looks closed.
TEST_F(TLSTest, UnEnlaceCifradoQuietoSigueAbiertoYMatadoSeVeCerrado) {
    BasesDD bdd;
    apunta(bdd, Servidor::ConTLS);
    bdd.cCertificadoCA = rutaDe(CA::DelServidor);
    std::unique_ptr<Conexion> cnn, otra;
    ASSERT_TRUE(bdd.AbrirBdD(cnn, QString())) << s(bdd.ultimoError());
    ASSERT_TRUE(bdd.AbrirBdD(otra, QString())) << s(bdd.ultimoError());
    ASSERT_FALSE(cnn->cifrado().isEmpty());
    const auto cerradaEn = [&](int milisegundos) {
        const QDeadlineTimer plazo(milisegundos);
        while (cnn->sigueAbierta() && !plazo.hasExpired())
            QThread::msleep(20);
        return !cnn->sigueAbierta();
    };
    EXPECT_FALSE(cerradaEn(500));
    hostlib::Resultado q = cnn->consulta(QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_TRUE(q.next());
    const qint64 id = q.value(0).toLongLong();
    EXPECT_FALSE(cerradaEn(300));
    otra->Execute(QStringLiteral("KILL CONNECTION ?"), {Valor(id)});
    EXPECT_TRUE(cerradaEn(3000));
}

} // namespace
