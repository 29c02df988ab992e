// Credentials stay secret: the files that hold or may mention them are the owner's only, and no
// password reaches an output of the program, on the good paths or the failing ones.
#include "ProgramaDePrueba.h"
#include "Respondedor.h"
#include "VentanasDePrueba.h"

#include <MainDePrueba.h>

#include <DeArchivos.h>
#include <Utilerias.h>
#include <frmPrincipal.h>
#include <modComun.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// -1 when the file does not exist.
int permisos(const QString& ruta) {
    struct stat datos {};
    if (::stat(QFile::encodeName(ruta).constData(), &datos) != 0)
        return -1;
    return int(datos.st_mode & 07777);
}

class SecretosTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString rutaClave() const { return programa.archivo(QStringLiteral("LealtadQuirolan.key")); }
    QString rutaReporte() const { return programa.archivo(QStringLiteral("DiferenciasEnSaldos.txt")); }

    void ponRemota(const QString& clave, const QString& valor) {
        programa.lib.EscribeIni(CarpetaDePrograma::kRemota, clave, valor, programa.ini());
    }
    // The host keeps its password enciphered with the installation's key, as the program stores it.
    void ponPasswordDelHost(const QString& password) {
        hostlib::Utilerias util;
        util.ponArchivoClave(rutaClave());
        programa.lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLPassword"), util.Encripta(password),
                                programa.mcIni());
    }

    // Every place a password could end up, by name, for the failure messages.
    QList<QPair<QString, QString>> salidas(const Corrida& c) const {
        return {{"stdout", c.salida},
                {"stderr", c.errores},
                {"log", programa.log()},
                {"LealtadQuirolan.ini", CarpetaDePrograma::texto(programa.ini())},
                {"Mesaclara.ini", CarpetaDePrograma::texto(programa.mcIni())},
                {"DiferenciasEnSaldos.txt", CarpetaDePrograma::texto(rutaReporte())}};
    }
};

TEST_F(SecretosTest, LaConfiguracionLaClaveYLaBitacoraSonSoloDeSuDueno) {
    const QStringList archivos = {programa.ini(), rutaClave(), programa.rutaLog()};
    // As a person's editor leaves it.
    ASSERT_TRUE(QFile::setPermissions(programa.ini(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    ASSERT_FALSE(QFile::exists(rutaClave()));

    const Corrida primera = programa.corre({QStringLiteral("/c")});
    ASSERT_EQ(primera.codigo, 0) << primera.errores.toStdString();
    for (const QString& ruta : archivos)
        EXPECT_EQ(permisos(ruta), 0600) << ruta.toStdString();

    // Opened up afterwards (a copy, a restore): the next run closes them again and says so.
    for (const QString& ruta : archivos)
        ASSERT_TRUE(
            QFile::setPermissions(ruta, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const Corrida segunda = programa.corre({QStringLiteral("/c")});
    ASSERT_EQ(segunda.codigo, 0) << segunda.errores.toStdString();
    for (const QString& ruta : archivos)
        EXPECT_EQ(permisos(ruta), 0600) << ruta.toStdString();
    EXPECT_TRUE(segunda.log.contains("Permisos de " + programa.ini() + " restringidos a su dueño"));
    EXPECT_TRUE(segunda.log.contains("Permisos de " + rutaClave() + " restringidos a su dueño"));
}

TEST_F(SecretosTest, NingunaSalidaMuestraUnaContrasenaNiAlFallarLaConexion) {
    const QString buena = ServidorDePrueba::password();
    const struct {
        const char* caso;
        QString remota;  // the remote password written in plain text into the settings file
        QString puerto;  // the remote port; empty for the test server's
        QString delHost; // the host's password, enciphered in Mesaclara.ini
        int codigo;
        const char* enLaBitacora;
    } casos[] = {
        {"todo bien", buena, {}, buena, 0, "Termina: Leer promociones"},
        {"puerto remoto equivocado", QStringLiteral("Inventada-PuertoMalo-5521"), QStringLiteral("1"), buena, 1,
         "no se abrió la base de datos remota"},
        {"password remoto equivocado",
         QStringLiteral("Inventada-ClaveMala-8830"),
         {},
         buena,
         1,
         "no se abrió la base de datos remota"},
        {"password del host equivocado",
         buena,
         {},
         QStringLiteral("Inventada-HostMalo-4417"),
         1,
         "no se abrió la base de datos local"},
    };
    // A customer whose balances differ, so that the comparison in the window writes its report.
    bases.ejecuta(bases.plataforma(), "INSERT INTO clientes (id_cliente, Nombre) VALUES (7, 'Ana'); "
                                      "INSERT INTO log_saldos (id_cliente, operacion, puntos, Fecha) "
                                      "VALUES (7, 'abono', 500, NOW())");
    bases.ejecuta(bases.host(), "INSERT INTO clientes (Clave, Nombre, Puntos) VALUES ('7', 'Ana', 0)");

    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        QFile::remove(programa.rutaLog());
        QFile::remove(rutaClave());
        ponPasswordDelHost(c.delHost);
        ponRemota(QStringLiteral("Password"), c.remota);
        ponRemota(QStringLiteral("Puerto"),
                  c.puerto.isEmpty() ? QString::number(ServidorDePrueba::puerto()) : c.puerto);
        // The previous case left them enciphered.
        ponRemota(QStringLiteral("Servidor"), ServidorDePrueba::servidor());
        ponRemota(QStringLiteral("Base de datos"), bases.plataforma());
        ponRemota(QStringLiteral("Usuario"), ServidorDePrueba::usuario());
        ponRemota(QStringLiteral("Info. encriptada"), QStringLiteral("N"));

        const Corrida r = programa.corre({QStringLiteral("/c/v/p")});

        EXPECT_EQ(r.codigo, c.codigo) << r.errores.toStdString();
        EXPECT_TRUE(r.log.contains(QString::fromUtf8(c.enLaBitacora))) << r.log.toStdString();
        // The failures still say whom they tried: the user is named, only the password is not.
        if (c.codigo != 0) {
            EXPECT_TRUE(r.log.contains("(usuario " + ServidorDePrueba::usuario() + ")")) << r.log.toStdString();
        }
        EXPECT_TRUE(programa.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), programa.ini())
                        .startsWith("ENC1:"));
        for (const QString& password : {buena, c.remota, c.delHost})
            for (const auto& [nombre, texto] : salidas(r))
                EXPECT_FALSE(texto.contains(password)) << "a password in " << nombre.toStdString();
    }
}

TEST_F(SecretosTest, NiLaLineaDeComandosNiElEntornoDelProcesoLlevanContrasenas) {
    std::unique_ptr<QProcess> ventana = programa.inicia({}, true);
    // Once its start-up is over the passwords are in its memory, and only there.
    const auto encriptada = [&] {
        return programa.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Info. encriptada"), programa.ini());
    };
    for (int i = 0; i < 1200 && encriptada() != "S" && ventana->state() == QProcess::Running; ++i)
        QTest::qWait(50);
    ASSERT_EQ(encriptada(), "S") << programa.log().toStdString();
    ASSERT_EQ(ventana->state(), QProcess::Running);

    const QString proc = QStringLiteral("/proc/%1/").arg(ventana->processId());
    for (const char* archivo : {"cmdline", "environ"}) {
        QFile f(proc + QString::fromLatin1(archivo));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << archivo;
        const QByteArray contenido = f.readAll();
        EXPECT_FALSE(contenido.isEmpty()) << archivo;
        EXPECT_FALSE(contenido.contains(ServidorDePrueba::password().toUtf8())) << archivo;
    }
    ventana->kill();
    ventana->waitForFinished();
}

// The window in this process: its labels, tips and message boxes, and the report it writes.
class VentanaSecretosTest : public SecretosTest {
protected:
    void SetUp() override {
        hostlib::DeArchivos::ponAbridor([](const QString&) {});
    }
    void TearDown() override {
        hostlib::DeArchivos::ponAbridor([](const QString&) {});
    }

    // Every text the window and its controls show or offer.
    static QStringList textos(QWidget& ventana) {
        QList<QWidget*> todos = ventana.findChildren<QWidget*>();
        todos.prepend(&ventana);
        QStringList t;
        for (QWidget* w : todos) {
            t << w->windowTitle() << w->toolTip() << w->statusTip() << w->whatsThis() << w->accessibleName()
              << w->accessibleDescription();
            if (auto* label = qobject_cast<QLabel*>(w))
                t << label->text();
            if (auto* boton = qobject_cast<QAbstractButton*>(w))
                t << boton->text();
        }
        return t;
    }
};

TEST_F(VentanaSecretosTest, LaVentanaNoMuestraLaContrasenaRemota) {
    // The development folder shows the remote server too.
    QFile proyecto(programa.archivo(QStringLiteral("LealtadQuirolan.pro")));
    ASSERT_TRUE(proyecto.open(QIODevice::WriteOnly));
    proyecto.close();
    bases.ejecuta(bases.plataforma(), "INSERT INTO clientes (id_cliente, Nombre) VALUES (7, 'Ana'); "
                                      "INSERT INTO log_saldos (id_cliente, operacion, puntos, Fecha) "
                                      "VALUES (7, 'abono', 500, NOW())");
    bases.ejecuta(bases.host(), "INSERT INTO clientes (Clave, Nombre, Puntos) VALUES ('7', 'Ana', 0)");

    const QString inventada = QStringLiteral("Inventada-VentanaRemota-6674");
    for (const QString& password : {inventada, ServidorDePrueba::password()}) {
        const bool buena = password != inventada;
        SCOPED_TRACE(buena ? "password bueno" : "password equivocado");
        ponRemota(QStringLiteral("Servidor"), ServidorDePrueba::servidor());
        ponRemota(QStringLiteral("Base de datos"), bases.plataforma());
        ponRemota(QStringLiteral("Usuario"), ServidorDePrueba::usuario());
        ponRemota(QStringLiteral("Puerto"), QString::number(ServidorDePrueba::puerto()));
        ponRemota(QStringLiteral("Password"), password);
        ponRemota(QStringLiteral("Info. encriptada"), QStringLiteral("N"));
        QFile::remove(rutaReporte());

        modComun comun(programa.ruta());
        frmPrincipal v(comun, QString());
        ASSERT_TRUE(v.Form_Load());
        v.show();
        v.Form_Activate();
        QStringList vistos = textos(v);
        ASSERT_TRUE(vistos.join('\n').contains("Remoto: " + ServidorDePrueba::servidor()));

        // The real jobs: the customer import, and the comparison with its report and messages. Boxes
        // after the first question get OK, and No where there is no OK (opening the report).
        QList<Respondedor::Caja> cajas;
        for (const char* boton : {"cmdLeerCtes", "cmdComprobarPuntos"}) {
            Respondedor respondedor;
            respondedor.respuestas = {QMessageBox::Yes};
            v.findChild<QPushButton*>(QString::fromLatin1(boton))->click();
            ASSERT_FALSE(respondedor.vistas.isEmpty()) << boton;
            cajas << respondedor.vistas;
        }
        EXPECT_EQ(QFile::exists(rutaReporte()), buena);
        // Names and balances of customers.
        if (buena) {
            EXPECT_EQ(permisos(rutaReporte()), 0600);
        }
        if (!buena) {
            EXPECT_TRUE(programa.log().contains("no se abrió la base de datos remota"));
        }
        vistos << textos(v);
        for (const Respondedor::Caja& caja : cajas)
            vistos << caja.texto << caja.titulo;
        vistos << CarpetaDePrograma::texto(rutaReporte()) << programa.log();
        const QString todo = vistos.join('\n');
        EXPECT_FALSE(todo.contains(password));
        EXPECT_FALSE(todo.contains(ServidorDePrueba::password()));
    }
}

} // namespace

int main(int argc, char** argv) {
    return ejecutaPruebasConVentanas(argc, argv);
}
