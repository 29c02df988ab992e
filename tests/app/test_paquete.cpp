// The Debian package as dpkg would handle it, without installing it: built from this build,
// unpacked into a scratch folder, and its maintainer scripts run there (DPKG_ROOT) in the orders
// dpkg runs them, with the system's account and unit tools replaced by stand-ins that keep their
// state in files. Nothing outside the scratch folder is touched, and dpkg's lock is never needed.
#include "ProgramaDePrueba.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The data folder's path as the package sees it; tests always prefix it with the scratch root, so
// nothing under the real /var is touched.
const QString kDatos = QStringLiteral("/var/lib/lealtadquirolan");
const QString kTemporizador = QStringLiteral("lealtadquirolan.timer");

// Runs a program with stdin closed, so anything that reads input sees end of file at once; an
// empty folder leaves the test's own working directory in place.
Corrida ejecuta(const QString& programa, const QStringList& argumentos, const QString& carpeta = {},
                const QProcessEnvironment& entorno = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    if (!carpeta.isEmpty())
        p.setWorkingDirectory(carpeta);
    p.setProcessEnvironment(entorno);
    p.start(programa, argumentos);
    p.closeWriteChannel();
    Corrida c;
    // After 240 s the process is killed and reaped, so a hung tool ends the test instead of
    // blocking it.
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
    }
    // A crash or a kill gives -1, which no real exit code matches, so a check for 0 fails.
    c.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    c.salida = QString::fromLocal8Bit(p.readAllStandardOutput());
    c.errores = QString::fromLocal8Bit(p.readAllStandardError());
    return c;
}

// Stand-ins for the tools the scripts call. State is one file per fact in $LQ_ESTADO: the
// timer's "instalado" (deb-systemd-helper's state file), "habilitado", "enmascarado", and the
// account "cuenta". Every call is written to $LQ_ESTADO/llamadas.
const char* const kSustitutos[][2] = {
    {"deb-systemd-helper", R"(q=; [ "$1" = --quiet ] && { q=1; shift; }
case "$1" in
    debian-installed) test -e "$LQ_ESTADO/instalado" ;;
    was-enabled) test -e "$LQ_ESTADO/habilitado" ;;
    enable) touch "$LQ_ESTADO/habilitado" "$LQ_ESTADO/instalado" ;;
    disable) rm -f "$LQ_ESTADO/habilitado" ;;
    update-state) touch "$LQ_ESTADO/instalado" ;;
    mask) touch "$LQ_ESTADO/enmascarado" ;;
    unmask) rm -f "$LQ_ESTADO/enmascarado" ;;
    purge) rm -f "$LQ_ESTADO/instalado" "$LQ_ESTADO/habilitado" ;;
esac)"},
    {"deb-systemd-invoke", ":"},
    {"systemctl", R"(case " $* " in
    *" disable "*) rm -f "$LQ_ESTADO/habilitado" ;;
    *" enable "*) touch "$LQ_ESTADO/habilitado" ;;
esac)"},
    {"getent", R"(test -e "$LQ_ESTADO/cuenta" || exit 2)"},
    {"adduser", R"(touch "$LQ_ESTADO/cuenta")"},
    {"deluser", R"(rm -f "$LQ_ESTADO/cuenta")"},
    {"delgroup", ":"},
    {"chown", ":"},
};

class PaqueteTest : public ::testing::Test {
protected:
    // A build failure is kept in s_falla instead of asserting here, so each test's SetUp reports
    // cpack's output and stops.
    static void SetUpTestSuite() {
        s_trabajo = std::make_unique<QTemporaryDir>();
        const QString salida = s_trabajo->filePath(QStringLiteral("salida"));
        // ctest runs each test of this file as a process of its own, at the same time: two cpack
        // runs on one build folder would stage into each other's files.
        QLockFile turno(QStringLiteral(LQ_BUILD_DIR "/paquete-de-prueba.lock"));
        turno.setStaleLockTime(0);
        // Blocks until any other holder lets go; the lock is released when turno is destroyed at
        // the end of this function, so both cpack and the control extraction run under it.
        turno.lock();
        const Corrida cpack = ejecuta(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"),
                                                                QStringLiteral("-B"), salida},
                                      QStringLiteral(LQ_BUILD_DIR));
        // The file name cpack gives the package is taken from the version and the amd64
        // architecture; if the name differs, the existence check below fails.
        s_deb = salida + QStringLiteral("/lealtadquirolan_" LQ_VERSION "_amd64.deb");
        // An empty s_falla means the build succeeded and the package file exists.
        s_falla = cpack.codigo != 0 || !QFileInfo::exists(s_deb) ? cpack.salida + cpack.errores : QString();
        s_control = s_trabajo->filePath(QStringLiteral("control"));
        // dpkg-deb -e extracts the maintainer scripts into s_control, and corre runs them from
        // there.
        ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), s_deb, s_control});
    }
    // Deletes the shared work folder, with the package and its scripts, after the last test of the
    // suite.
    static void TearDownTestSuite() { s_trabajo.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_falla.isEmpty()) << s_falla.toStdString();
        raiz = carpeta.filePath(QStringLiteral("raiz"));
        estado = carpeta.filePath(QStringLiteral("estado"));
        const QString bin = carpeta.filePath(QStringLiteral("bin"));
        for (const QString& d : {raiz, estado, bin})
            QDir().mkpath(d);
        for (const auto& [nombre, cuerpo] : kSustitutos) {
            QFile f(bin + u'/' + QString::fromLatin1(nombre));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\necho \"") + nombre + " $*\" >>\"$LQ_ESTADO/llamadas\"\n" + cuerpo + "\n");
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        entorno = QProcessEnvironment::systemEnvironment();
        entorno.insert(QStringLiteral("PATH"), bin + u':' + entorno.value(QStringLiteral("PATH")));
        // DPKG_ROOT makes the scripts prefix their paths with raiz, as dpkg does for an
        // installation into another root.
        entorno.insert(QStringLiteral("DPKG_ROOT"), raiz);
        entorno.insert(QStringLiteral("LQ_ESTADO"), estado);
    }

    // Runs one maintainer script through /bin/sh with dpkg's arguments and requires exit 0,
    // reporting the script, its arguments and its stderr.
    void corre(const QString& guion, const QStringList& argumentos) {
        const Corrida c = ejecuta(QStringLiteral("/bin/sh"), QStringList{s_control + u'/' + guion} + argumentos, {},
                                  entorno);
        ASSERT_EQ(c.codigo, 0) << guion.toStdString() << ' ' << argumentos.join(u' ').toStdString() << ": "
                               << c.errores.toStdString();
    }
    // Each fact is one file in estado, and its presence alone is the fact.
    bool hay(const char* hecho) const { return QFileInfo::exists(estado + u'/' + QString::fromLatin1(hecho)); }
    // Opening for writing creates an empty file, and the temporary QFile closes it at once.
    void marca(const char* hecho) { QFile(estado + u'/' + QString::fromLatin1(hecho)).open(QIODevice::WriteOnly); }
    QString llamadas() const {
        QFile f(estado + QStringLiteral("/llamadas"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Shared by every test in one process and destroyed in TearDownTestSuite.
    inline static std::unique_ptr<QTemporaryDir> s_trabajo;
    inline static QString s_deb, s_control, s_falla;
    // Each test's own folder, deleted with the fixture when the test ends.
    QTemporaryDir carpeta;
    QString raiz, estado;
    QProcessEnvironment entorno;
};

TEST_F(PaqueteTest, LlevaSusArchivosYDependencias) {
    // dpkg-deb -f prints only the named control field, here the Depends line.
    const QString depende =
        ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), s_deb, QStringLiteral("Depends")}).salida;
    for (const char* d : {"libmariadb3", "libsodium23", "libqt6widgets6", "qt6-translations-l10n", "adduser",
                          "init-system-helpers"})
        EXPECT_TRUE(depende.contains(QString::fromLatin1(d))) << depende.toStdString();
    // The program talks to the servers through the client library alone: Qt's SQL module is not needed.
    EXPECT_FALSE(depende.contains(QStringLiteral("libqt6sql6"))) << depende.toStdString();
    // Unpacks the package's files into raiz without running any script.
    ASSERT_EQ(ejecuta(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), s_deb, raiz}).codigo, 0);
    for (const char* ruta : {"/usr/bin/LealtadQuirolan", "/usr/lib/systemd/system/lealtadquirolan.service",
                             "/usr/lib/systemd/system/lealtadquirolan-falla.service",
                             "/usr/lib/systemd/system/lealtadquirolan.timer", "/etc/logrotate.d/lealtadquirolan",
                             "/usr/share/doc/lealtadquirolan/copyright", "/usr/share/doc/lealtadquirolan/changelog.gz"})
        EXPECT_TRUE(QFileInfo::exists(raiz + QString::fromLatin1(ruta))) << ruta;
    // Runs the unpacked executable itself, so the test proves it starts and carries the build's
    // version.
    EXPECT_EQ(ejecuta(raiz + QStringLiteral("/usr/bin/LealtadQuirolan"), {QStringLiteral("--version")}).salida,
              "LealtadQuirolan " LQ_VERSION "\n");
    // The units as systemd reads them, the service pointed at the unpacked program (verify wants
    // the executable there).
    const QString unidades = carpeta.filePath(QStringLiteral("unidades"));
    QDir().mkpath(unidades);
    QStringList aVerificar;
    for (const QString& nombre :
         {QStringLiteral("lealtadquirolan.service"), QStringLiteral("lealtadquirolan-falla.service"), kTemporizador}) {
        QString texto = CarpetaDePrograma::texto(raiz + QStringLiteral("/usr/lib/systemd/system/") + nombre);
        // Rewrites each "=/usr/bin/" path to point into raiz. For example,
        // "ExecStart=/usr/bin/LealtadQuirolan" becomes "ExecStart=<raiz>/usr/bin/LealtadQuirolan".
        texto.replace(QStringLiteral("=/usr/bin/"), QStringLiteral("=") + raiz + QStringLiteral("/usr/bin/"));
        QFile f(unidades + u'/' + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.toUtf8());
        aVerificar << f.fileName();
    }
    const Corrida verifica =
        ejecuta(QStringLiteral("systemd-analyze"), QStringList{QStringLiteral("verify")} + aVerificar);
    EXPECT_EQ(verifica.codigo, 0) << verifica.salida.toStdString() << verifica.errores.toStdString();
}

// The timer's state through each of dpkg's paths: a new install leaves it for the administrator to
// enable, an upgrade keeps it as it was, a removal masks it and a purge forgets it.
TEST_F(PaqueteTest, ElTemporizadorQuedaComoLoDejoElAdministrador) {
    // The old version that postinst configure receives after an upgrade or a reinstall.
    const QString anterior = QStringLiteral("1.0.0");
    using Paso = std::pair<QString, QStringList>;
    // In an upgrade, prerm and postrm get "upgrade" and the new version, then postinst gets
    // "configure" and the old one.
    const QList<Paso> actualiza = {
        {QStringLiteral("prerm"), {QStringLiteral("upgrade"), QStringLiteral(LQ_VERSION)}},
        {QStringLiteral("postrm"), {QStringLiteral("upgrade"), QStringLiteral(LQ_VERSION)}},
        {QStringLiteral("postinst"), {QStringLiteral("configure"), anterior}},
    };
    const QList<Paso> quita = {{QStringLiteral("prerm"), {QStringLiteral("remove")}},
                               {QStringLiteral("postrm"), {QStringLiteral("remove")}}};
    // The first three flags are the facts present before the steps run, and the last four are the
    // facts expected after them; quedanDatos covers both the account and the data folder.
    const struct {
        const char* nombre;
        bool instalado, habilitado, enmascarado; // before
        QList<Paso> pasos;
        bool quedaHabilitado, quedaEnmascarado, quedaInstalado, quedanDatos;
    } casos[] = {
        {"instalación nueva", false, false, false, {{QStringLiteral("postinst"), {QStringLiteral("configure")}}},
         false, false, true, true},
        {"actualización, habilitado", true, true, false, actualiza, true, false, true, true},
        {"actualización, sin habilitar", true, false, false, actualiza, false, false, true, true},
        {"quitar, habilitado", true, true, false, quita, true, true, true, true},
        {"purgar tras quitar", true, true, true, {{QStringLiteral("postrm"), {QStringLiteral("purge")}}}, false,
         false, false, false},
        {"reinstalar tras quitar, habilitado", true, true, true,
         {{QStringLiteral("postinst"), {QStringLiteral("configure"), anterior}}}, true, false, true, true},
    };
    // Each case starts from empty state and root folders, which also clears llamadas, so no case
    // sees another's facts.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QDir(estado).removeRecursively();
        QDir(raiz).removeRecursively();
        QDir().mkpath(estado);
        QDir().mkpath(raiz);
        // An installed package is modeled by the state file, the account and an owner-only data
        // folder.
        if (c.instalado) {
            marca("instalado");
            marca("cuenta");
            QDir().mkpath(raiz + kDatos);
            QFile::setPermissions(raiz + kDatos, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        if (c.habilitado)
            marca("habilitado");
        if (c.enmascarado)
            marca("enmascarado");

        // The steps run in order, and each must exit 0.
        for (const auto& [guion, argumentos] : c.pasos)
            corre(guion, argumentos);

        EXPECT_EQ(hay("habilitado"), c.quedaHabilitado) << llamadas().toStdString();
        EXPECT_EQ(hay("enmascarado"), c.quedaEnmascarado) << llamadas().toStdString();
        EXPECT_EQ(hay("instalado"), c.quedaInstalado) << llamadas().toStdString();
        EXPECT_EQ(hay("cuenta"), c.quedanDatos);
        const QFileInfo datos(raiz + kDatos);
        EXPECT_EQ(datos.isDir(), c.quedanDatos);
        if (c.quedanDatos) {
            // 0x0077 covers every group and other permission bit in Qt's flags (0x0040 to 0x0001),
            // so any access for others makes the result non-zero.
            EXPECT_EQ(datos.permissions() & 0x0077, 0) << "the data folder must be its account's alone";
        }
    }
}

} // namespace
