// Root in a data folder another account owns (as an administrator trying the service's folder by
// hand): refused before anything is written, naming the account; the command it names works.
#include "ProgramaDePrueba.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

namespace {

// The files and folders under the folder, each with its owner.
QStringList duenos(const QString& carpeta) {
    QStringList r;
    QDirIterator i(carpeta, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (i.hasNext()) {
        i.next();
        r << i.fileInfo().fileName() + u' ' + i.fileInfo().owner();
    }
    r.sort();
    return r;
}

TEST(CuentaDeLaCarpetaTest, RootEnLaCarpetaDeOtraCuentaSeNiegaYLaCuentaCorre) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give the folder to another account";
    const passwd* nadie = ::getpwnam("nobody");
    if (!nadie)
        GTEST_SKIP() << "no account nobody on this machine";
    BasesDePrueba bases;
    CarpetaDePrograma programa(bases);
    siembra(bases, {}, {});
    // A first start leaves the key and the enciphered settings, as the service's first run would.
    ASSERT_EQ(programa.corre({QStringLiteral("/c")}).codigo, 0);
    QFile::remove(programa.rutaLog());
    const Corrida chown = [&] {
        QProcess p;
        p.start(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("nobody:"), programa.ruta()});
        p.waitForFinished();
        return Corrida{p.exitCode(), {}, QString::fromLocal8Bit(p.readAllStandardError()), {}};
    }();
    ASSERT_EQ(chown.codigo, 0) << chown.errores.toStdString();
    const QStringList antes = duenos(programa.ruta());

    const Corrida root = programa.corre({QStringLiteral("/c"), QStringLiteral("/p")});

    EXPECT_EQ(root.codigo, 1);
    EXPECT_TRUE(root.errores.contains(QStringLiteral("es de la cuenta nobody"))) << root.errores.toStdString();
    EXPECT_TRUE(root.errores.contains(QStringLiteral("runuser -u nobody -- LealtadQuirolan")))
        << root.errores.toStdString();
    EXPECT_EQ(duenos(programa.ruta()), antes) << "nothing may be created or changed";

    // The build folder may lie where nobody cannot reach it (under /root): the account runs a copy
    // of the program from a folder of its own.
    QTemporaryDir suya;
    const QString copia = suya.filePath(QStringLiteral("LealtadQuirolan"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LQ_PROGRAMA), copia));
    QFile::setPermissions(suya.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                           QFileDevice::ReadOther | QFileDevice::ExeOther);
    QFile::setPermissions(copia, QFile::permissions(copia) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The wrapper is given the build's program first: the shell drops it and runs the copy.
    programa.envoltura = {QStringLiteral("runuser"), QStringLiteral("-u"), QStringLiteral("nobody"),
                          QStringLiteral("--"),      QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("shift; exec \"$0\" \"$@\""), copia};
    const Corrida cuenta = programa.corre({QStringLiteral("/c"), QStringLiteral("/p")});
    EXPECT_EQ(cuenta.codigo, 0) << cuenta.errores.toStdString() << cuenta.log.toStdString();
    for (const QString& d : duenos(programa.ruta()))
        EXPECT_TRUE(d.endsWith(QStringLiteral(" nobody"))) << d.toStdString();
}

} // namespace
