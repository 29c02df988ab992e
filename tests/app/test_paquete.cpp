// The Debian package as an administrator uses it: built from this build, installed, run by its own
// account against the test databases, and purged. Needs root and a machine where the package is
// not installed already; elsewhere it is skipped.
#include "ProgramaDePrueba.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString kPaquete = QStringLiteral("lealtadquirolan");
const QString kDatos = QStringLiteral("/var/lib/lealtadquirolan");
const QString kPrograma = QStringLiteral("/usr/bin/LealtadQuirolan");

Corrida ejecuta(const QString& programa, const QStringList& argumentos, const QString& carpeta = {}) {
    QProcess p;
    if (!carpeta.isEmpty())
        p.setWorkingDirectory(carpeta);
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LQ_CARPETA"})
        entorno.remove(QString::fromLatin1(v));
    p.setProcessEnvironment(entorno);
    p.start(programa, argumentos);
    p.closeWriteChannel();
    Corrida c;
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
    }
    c.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    c.errores = QString::fromLocal8Bit(p.readAllStandardError());
    return c;
}

bool instalado() {
    return ejecuta(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), kPaquete})
        .salida.contains(QStringLiteral("ok installed"));
}

TEST(PaqueteTest, SeConstruyeSeInstalaCorreConSuCuentaYSeQuitaSinDejarNada) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing a package needs root";
    if (instalado())
        GTEST_SKIP() << "the package is installed on this machine already; not touched";

    QTemporaryDir salida;
    const Corrida cpack = ejecuta(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"),
                                                            salida.path()},
                                  QStringLiteral(LQ_BUILD_DIR));
    ASSERT_EQ(cpack.codigo, 0) << cpack.salida.toStdString() << cpack.errores.toStdString();
    const QString deb = salida.filePath(QStringLiteral("lealtadquirolan_" LQ_VERSION "_amd64.deb"));
    ASSERT_TRUE(QFileInfo::exists(deb)) << cpack.salida.toStdString();
    const QString depende = ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), deb, QStringLiteral("Depends")}).salida;
    for (const char* d : {"libqt6sql6-mysql", "libsodium23", "libqt6widgets6", "qt6-translations-l10n", "adduser"})
        EXPECT_TRUE(depende.contains(QString::fromLatin1(d))) << depende.toStdString();

    // Purged at the end whatever happens, so that a failure never leaves it installed.
    struct Purga {
        ~Purga() { ejecuta(QStringLiteral("dpkg"), {QStringLiteral("--purge"), kPaquete}); }
    } purga;
    const Corrida instala = ejecuta(QStringLiteral("dpkg"), {QStringLiteral("-i"), deb});
    ASSERT_EQ(instala.codigo, 0) << instala.salida.toStdString() << instala.errores.toStdString();

    EXPECT_EQ(ejecuta(QStringLiteral("getent"), {QStringLiteral("passwd"), kPaquete}).codigo, 0);
    const QFileInfo datos(kDatos);
    EXPECT_TRUE(datos.isDir());
    EXPECT_EQ(datos.owner(), kPaquete);
    EXPECT_EQ(datos.permissions() & 0x0077, 0) << "the data folder must be its account's alone";
    EXPECT_EQ(ejecuta(kPrograma, {QStringLiteral("--version")}).salida, "LealtadQuirolan " LQ_VERSION "\n");
    const Corrida verifica = ejecuta(QStringLiteral("systemd-analyze"),
                                     {QStringLiteral("verify"), QStringLiteral("/usr/lib/systemd/system/lealtadquirolan.service"),
                                      QStringLiteral("/usr/lib/systemd/system/lealtadquirolan.timer")});
    EXPECT_EQ(verifica.codigo, 0) << verifica.salida.toStdString() << verifica.errores.toStdString();

    // The installed program finds its data folder by itself, and runs as the service runs it.
    BasesDePrueba bases;
    CarpetaDePrograma modelo(bases);
    const QString mesaclara = kDatos + QStringLiteral("/mesaclara");
    QDir().mkpath(mesaclara);
    ASSERT_TRUE(QFile::copy(modelo.mcIni(), mesaclara + QStringLiteral("/Mesaclara.ini")));
    ASSERT_TRUE(QFile::copy(modelo.ini(), kDatos + QStringLiteral("/LealtadQuirolan.ini")));
    modelo.lib.EscribeIni(CarpetaDePrograma::kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"), mesaclara,
                          kDatos + QStringLiteral("/LealtadQuirolan.ini"));
    ejecuta(QStringLiteral("chown"), {QStringLiteral("-R"), kPaquete + u':' + kPaquete, kDatos});
    bases.ejecuta(bases.plataforma(), QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) "
                                                     "select seq, concat('Cliente ', seq), concat('T', seq) "
                                                     "from seq_1_to_30"));

    const Corrida prueba = ejecuta(QStringLiteral("runuser"), {QStringLiteral("-u"), kPaquete, QStringLiteral("--"), kPrograma,
                                                               QStringLiteral("--probar-conexion")});
    EXPECT_EQ(prueba.codigo, 0) << prueba.salida.toStdString() << prueba.errores.toStdString();
    const Corrida noche = ejecuta(QStringLiteral("runuser"), {QStringLiteral("-u"), kPaquete, QStringLiteral("--"), kPrograma,
                                                              QStringLiteral("/c"), QStringLiteral("/p")},
                                  QStringLiteral("/"));
    EXPECT_EQ(noche.codigo, 0) << noche.errores.toStdString();
    EXPECT_EQ(bases.valor(bases.host(), "select count(*) from clientes"), "30");
    const QString log = CarpetaDePrograma::texto(kDatos + QStringLiteral("/LealtadQuirolan.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("Termina: Leer promociones"))) << log.toStdString();
    EXPECT_EQ(QFileInfo(kDatos + QStringLiteral("/LealtadQuirolan.log")).owner(), kPaquete);
    EXPECT_EQ(QFileInfo(kDatos + QStringLiteral("/LealtadQuirolan.key")).owner(), kPaquete);

    const Corrida quita = ejecuta(QStringLiteral("dpkg"), {QStringLiteral("--purge"), kPaquete});
    EXPECT_EQ(quita.codigo, 0) << quita.errores.toStdString();
    EXPECT_FALSE(instalado());
    for (const QString& ruta : {kPrograma, kDatos, QStringLiteral("/usr/lib/systemd/system/lealtadquirolan.timer"),
                                QStringLiteral("/etc/logrotate.d/lealtadquirolan")})
        EXPECT_FALSE(QFileInfo::exists(ruta)) << ruta.toStdString();
    EXPECT_NE(ejecuta(QStringLiteral("getent"), {QStringLiteral("passwd"), kPaquete}).codigo, 0);
}

} // namespace
