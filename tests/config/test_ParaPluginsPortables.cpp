#include <EntornoDePrueba.h>
#include <ParaPluginsPortables.h>

#include <Error.h>
#include <LibVXRT.h>
#include <Simulacion.h>
#include <Utilerias.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

using ParaPluginsPortables::VerificaRutaMC;

namespace {

const QString kSeccion = QStringLiteral("Configuración");
const QString kRutaMC = QStringLiteral("Ruta de Mesaclara Premium");
const QString kMC = QStringLiteral("Mesaclara Premium");

class ParaPluginsPortablesTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    EntornoDePrueba t{bases};
    hostlib::LibVXRT& lib = *t.e.oLibVXRT;

    QString lee(const QString& seccion, const QString& clave, const QString& archivo) const {
        return lib.LeeIni(seccion, clave, archivo);
    }
    static QByteArray bytesDe(const QString& ruta) {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What the local database object gets from an installation that has only "servidor" = caja1.
    void esperaLoDeUnaInstalacionNueva() const {
    const hostlib::BasesDD& local = *t.e.oBdDLocal;
    EXPECT_EQ(local.cRuta, "caja1");
    EXPECT_EQ(local.cUsuario, "root");
    EXPECT_EQ(local.cPassword, "");
    EXPECT_EQ(local.cPuerto, "3306");
    EXPECT_EQ(local.cMiBase, "datos1");
    }
    // A host installation folder holding its Mesaclara.ini with these keys.
    QString instalacion(const QList<QPair<QString, QString>>& claves) {
        const QString carpeta = t.carpeta.filePath(QStringLiteral("mesaclara"));
        QDir().mkpath(carpeta);
        for (const auto& [clave, valor] : claves)
            EXPECT_TRUE(lib.EscribeIni(kMC, clave, valor, carpeta + QStringLiteral("/Mesaclara.ini")));
        lib.EscribeIni(kSeccion, kRutaMC, carpeta, t.e.ajustes.ruta());
        return carpeta + QStringLiteral("/Mesaclara.ini");
    }
};

TEST_F(ParaPluginsPortablesTest, RutaIncorrectaAvisaOfreceEditarYDetieneElArranque) {
    for (bool editar : {true, false}) {
        SCOPED_TRACE(editar);
        QFile::remove(t.e.ajustes.ruta());
        t.abiertos.clear();
        t.pantalla.avisos.clear();
        t.pantalla.preguntas.clear();
        t.pantalla.respuestas = {editar};

        EXPECT_FALSE(VerificaRutaMC(t.e));

        // A fresh settings file gets the folder key with its default before the check.
        const QString ruta = QStringLiteral("C:\\mesaclarapremium");
        EXPECT_EQ(lee(kSeccion, kRutaMC, t.e.ajustes.ruta()), ruta);
        ASSERT_EQ(t.pantalla.avisos.size(), 1);
        const QString cr(QChar(13));
        EXPECT_EQ(t.pantalla.avisos[0].texto, "En el archivo de configuración de este programa" + cr + cr + "(" +
                                                  t.e.ajustes.ruta() + ")" + cr + cr +
                                                  "debe indicarse la ruta correcta de Mesaclara Premium." + cr +
                                                  "Ruta indicada e incorrecta: " + cr + cr + ruta + cr + cr +
                                                  "Motivo: no existía el archivo de configuración " +
                                                  t.e.ajustes.ruta() +
                                                  "; se creó con la ruta predeterminada. Escriba en él \"Ruta de "
                                                  "Mesaclara Premium\".");
        EXPECT_EQ(t.pantalla.avisos[0].titulo, "Atención");
        EXPECT_EQ(t.pantalla.avisos[0].icono, Pantalla::Icono::Critico);
        ASSERT_EQ(t.pantalla.preguntas.size(), 1);
        EXPECT_EQ(t.pantalla.preguntas[0].texto, "¿Desea editar el archivo de configuración?");
        EXPECT_EQ(t.pantalla.preguntas[0].titulo, "Editar INI");
        EXPECT_FALSE(t.pantalla.preguntas[0].noPorDefecto);
        EXPECT_EQ(t.abiertos, editar ? QStringList{t.e.ajustes.ruta()} : QStringList{});
        // The host database is still never named: the start-up stopped before it.
        EXPECT_TRUE(lee(kSeccion, QStringLiteral("Base de datos a usar"), t.e.ajustes.ruta()).isEmpty());
    }
}

// Each way a folder fails to be an installation is named with the file and the cause: they ask
// for different fixes (write the settings, fix the path). An unreadable Mesaclara.ini is the app
// tests' (the program run without root's permission bypass).
TEST_F(ParaPluginsPortablesTest, UnaRutaQueNoSirveDiceQueArchivoYPorQue) {
    const QString carpeta = QFileInfo(instalacion({{QStringLiteral("MySQLServer"), QStringLiteral("127.0.0.1")}})).path();
    const struct {
        const char* nombre;
        QString ruta;
        QString motivo;
    } casos[] = {
        {"carpeta que no existe", carpeta + QStringLiteral("/no_hay"),
         QStringLiteral("la carpeta %1/no_hay no existe").arg(carpeta)},
        {"carpeta sin Mesaclara.ini", t.carpeta.path(),
         QStringLiteral("la carpeta %1 no tiene el archivo Mesaclara.ini").arg(t.carpeta.path())},
        {"ruta vacía", QStringLiteral(" "), QStringLiteral("\"Ruta de Mesaclara Premium\" está vacía en ") + t.e.ajustes.ruta()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(t.bitacora.ruta());
        t.pantalla.respuestas = {false};
        lib.EscribeIni(kSeccion, kRutaMC, c.ruta, t.e.ajustes.ruta());

        EXPECT_FALSE(VerificaRutaMC(t.e));

        EXPECT_TRUE(t.log().contains(c.motivo)) << t.log().toStdString();
        ASSERT_FALSE(t.pantalla.avisos.isEmpty());
        EXPECT_TRUE(t.pantalla.avisos.last().texto.contains(c.motivo)) << t.pantalla.avisos.last().texto.toStdString();
    }
}

TEST_F(ParaPluginsPortablesTest, CompletaLosDatosDelHostQueFaltanYLosCargaEnLaBaseLocal) {
    const QString mc = instalacion({{QStringLiteral("servidor"), QStringLiteral("caja1")}});

    ASSERT_TRUE(VerificaRutaMC(t.e));

    EXPECT_EQ(lee(kMC, QStringLiteral("MySQLPuerto"), mc), "3306");
    EXPECT_EQ(lee(kMC, QStringLiteral("MySQLServer"), mc), "caja1");
    // Stored enciphered with the installation's key, beside its file, which any program folder
    // that uses the installation reads; this folder's own key is not even made.
    hostlib::Utilerias delHost;
    delHost.ponArchivoClave(t.carpeta.filePath(QStringLiteral("mesaclara/LealtadQuirolan.key")));
    const QString usuario = lee(kMC, QStringLiteral("MySQLUsuario"), mc);
    EXPECT_TRUE(usuario.startsWith("ENC1:")) << usuario.toStdString();
    EXPECT_EQ(delHost.DesEncripta(usuario), "root");
    EXPECT_EQ(delHost.DesEncripta(lee(kMC, QStringLiteral("MySQLPassword"), mc)), "");
    EXPECT_FALSE(QFile::exists(t.e.oUtilerias->archivoClave()));

    esperaLoDeUnaInstalacionNueva();
    EXPECT_EQ(lee(kSeccion, QStringLiteral("Base de datos a usar"), t.e.ajustes.ruta()), "datos1");
    EXPECT_TRUE(t.pantalla.avisos.isEmpty());
}

TEST_F(ParaPluginsPortablesTest, RespetaLosDatosDelHostValidosYReemplazaLosInvalidos) {
    // As older versions stored it: with the program folder's own key.
    const QString claveCifrada = t.e.oUtilerias->Encripta(QStringLiteral("s3creta"));
    const QString mc = instalacion({{QStringLiteral("servidor"), QStringLiteral("otro")},
                                    {QStringLiteral("MySQLServer"), QStringLiteral("db.local")},
                                    {QStringLiteral("MySQLPuerto"), QStringLiteral("abc")},
                                    {QStringLiteral("MySQLUsuario"), QStringLiteral("   ")},
                                    {QStringLiteral("MySQLPassword"), claveCifrada}});
    lib.EscribeIni(kSeccion, QStringLiteral("Base de datos a usar"), QStringLiteral("datos7"), t.e.ajustes.ruta());

    ASSERT_TRUE(VerificaRutaMC(t.e));

    EXPECT_EQ(lee(kMC, QStringLiteral("MySQLPuerto"), mc), "3306"); // not a number counts as missing
    EXPECT_EQ(lee(kMC, QStringLiteral("MySQLServer"), mc), "db.local");
    const hostlib::BasesDD& local = *t.e.oBdDLocal;
    EXPECT_EQ(local.cRuta, "db.local");
    EXPECT_EQ(local.cUsuario, "root"); // blanks count as missing
    EXPECT_EQ(local.cPassword, "s3creta");
    EXPECT_EQ(local.cMiBase, "datos7");

    // Enciphered anew with the installation's key, so that other program folders read it too.
    hostlib::Utilerias delHost;
    delHost.ponArchivoClave(t.carpeta.filePath(QStringLiteral("mesaclara/LealtadQuirolan.key")));
    const QString guardada = lee(kMC, QStringLiteral("MySQLPassword"), mc);
    EXPECT_NE(guardada, claveCifrada);
    EXPECT_EQ(delHost.DesEncripta(guardada), "s3creta");
    EXPECT_TRUE(t.log().contains(QStringLiteral("se cifró de nuevo con la clave de la instalación")));
}

TEST_F(ParaPluginsPortablesTest, UnValorDelHostIndescifrableSeNombraConSuClaveYSuArchivo) {
    hostlib::Utilerias ajena;
    ajena.ponArchivoClave(t.carpeta.filePath(QStringLiteral("otra.key")));
    const QString mc = instalacion({{QStringLiteral("MySQLServer"), QStringLiteral("db.local")},
                                    {QStringLiteral("MySQLPuerto"), QStringLiteral("3306")},
                                    {QStringLiteral("MySQLUsuario"), QStringLiteral("lq")},
                                    {QStringLiteral("MySQLPassword"), ajena.Encripta(QStringLiteral("x"))}});
    QFile f(mc);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    try {
        VerificaRutaMC(t.e);
        ADD_FAILURE() << "deciphered";
    } catch (const hostlib::Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("\"MySQLPassword\""))) << e.what();
        EXPECT_TRUE(e.mensaje().contains(mc)) << e.what();
        // That file has no such flag.
        EXPECT_FALSE(e.mensaje().contains(QStringLiteral("Info. encriptada"))) << e.what();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
}

// The keys the host left out are stored together or not at all: a file that refuses the rewrite
// stops the start-up with the file and the keys named, and keeps every byte.
TEST_F(ParaPluginsPortablesTest, LosDatosQueFaltanSeGuardanTodosONingunoYElErrorNombraElArchivo) {
    const QString propio = instalacion({{QStringLiteral("servidor"), QStringLiteral("caja1")},
                                        {QStringLiteral("MySQLUsuario"), QStringLiteral("lq")},
                                        {QStringLiteral("MySQLPassword"), QStringLiteral("x")}});
    // Read through a link, which the program never writes through (root included).
    const QString real = t.carpeta.filePath(QStringLiteral("Mesaclara.real"));
    ASSERT_TRUE(QFile::rename(propio, real));
    ASSERT_TRUE(QFile::link(real, propio));
    const QByteArray antes = bytesDe(real);

    try {
        VerificaRutaMC(t.e);
        ADD_FAILURE() << "the start-up went on without the host's keys stored";
    } catch (const hostlib::Error& e) {
        EXPECT_TRUE(e.mensaje().contains(propio)) << e.what();
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("\"MySQLPuerto\", \"MySQLServer\""))) << e.what();
    }
    EXPECT_EQ(bytesDe(real), antes);
}

// A simulated start-up completes and loads the host's keys and the settings' defaults as a real
// one does, and neither settings file changes.
TEST_F(ParaPluginsPortablesTest, EnSimulacionCargaLoQueGuardariaSinCambiarNingunArchivo) {
    const QString mc = instalacion({{QStringLiteral("servidor"), QStringLiteral("caja1")}});
    const QByteArray mcAntes = bytesDe(mc);
    const QByteArray iniAntes = bytesDe(t.e.ajustes.ruta());
    const QStringList enLaInstalacion = QDir(QFileInfo(mc).path()).entryList(QDir::Files);

    hostlib::Simulacion::activa(true);
    const bool verificada = VerificaRutaMC(t.e);
    hostlib::Simulacion::activa(false);

    ASSERT_TRUE(verificada);
    esperaLoDeUnaInstalacionNueva();
    EXPECT_EQ(bytesDe(mc), mcAntes);
    EXPECT_EQ(bytesDe(t.e.ajustes.ruta()), iniAntes);
    // Not even the installation's key file is made.
    EXPECT_EQ(QDir(QFileInfo(mc).path()).entryList(QDir::Files), enLaInstalacion);
}

} // namespace
