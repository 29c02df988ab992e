// The real executable, run as a scheduler runs it: no display, the program folder given by
// LQ_CARPETA, and only the exit status, standard output, standard error and the log to judge by.
#include "ProgramaDePrueba.h"

#include <QRegularExpression>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

namespace {

// Section of the settings file that holds the remote connection; every LeeIni and EscribeIni call
// below on that connection passes it as the section.
const QString kRemota = CarpetaDePrograma::kRemota;
// Written as the remote password where a test needs a second secret; sinPasswords then checks that
// neither it nor the test server's password shows up anywhere a run writes.
const QString kPasswordRemoto = QStringLiteral("NoDebeVerseNunca42");

class ProgramaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    // Declared after bases because it is built from it; members are initialised in declaration
    // order, so moving this line above bases would hand it an unbuilt object.
    CarpetaDePrograma programa{bases};
    QTemporaryDir& carpeta = programa.carpeta;
    hostlib::LibVXRT& lib = programa.lib;

    QString ini() const { return programa.ini(); }

    // Stops the test before the program runs if the host database cannot answer a trivial query,
    // so a dead server is not reported as a failure of the program.
    void SetUp() override { ASSERT_TRUE(bases.valor(bases.host(), "SELECT 1") == "1"); }

    // Without a display unless conVentana (then on Qt's offscreen platform).
    Corrida corre(const QStringList& argumentos, bool conVentana = false, const QString& otraCarpeta = {}) {
        return programa.corre(argumentos, conVentana, otraCarpeta);
    }

    // The log's lines without their time stamps.
    static QStringList lineas(const QString& log) {
        QStringList l;
        // Matches a date, a time and one blank at the start of a line; remove() strips exactly
        // that prefix and leaves the text the program logged.
        static const QRegularExpression sello(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        for (QString linea : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // EXPECT rather than ASSERT, so a line without a stamp is reported but still kept and
            // the remaining lines are still compared.
            EXPECT_TRUE(sello.match(linea).hasMatch()) << linea.toStdString();
            l << linea.remove(sello);
        }
        return l;
    }

    // Checks both passwords against standard output, standard error and the log: six checks per
    // run.
    void sinPasswords(const Corrida& c) {
        for (const QString& pw : {ServidorDePrueba::password(), kPasswordRemoto})
            for (const QString& texto : {c.salida, c.errores, c.log})
                EXPECT_FALSE(texto.contains(pw)) << "a password leaked";
    }
};

TEST_F(ProgramaTest, AyudaYVersionNoTocanNada) {
    // Removed first so that the check after --help can show that neither --version nor --help
    // created a settings file.
    QFile::remove(ini());
    const Corrida version = corre({QStringLiteral("--version")});
    EXPECT_EQ(version.codigo, 0);
    EXPECT_EQ(version.salida, "LealtadQuirolan 3.0.5\n");
    // A switch given together with --help does not run: the help is printed, status is 0 and the
    // log stays empty.
    const Corrida ayuda = corre({QStringLiteral("/c"), QStringLiteral("--help")});
    EXPECT_EQ(ayuda.codigo, 0);
    EXPECT_TRUE(ayuda.salida.startsWith("Uso: LealtadQuirolan [--carpeta CARPETA] [--simular] [/c] [/v] [/p]"));
    EXPECT_TRUE(ayuda.salida.contains("LQ_CARPETA"));
    EXPECT_FALSE(QFile::exists(ini()));
    EXPECT_TRUE(ayuda.log.isEmpty());
}

TEST_F(ProgramaTest, SinPantallaNiInterruptorLoDiceYTerminaConError) {
    // No switches and no display: status 2, the reason on standard error, and nothing logged.
    const Corrida c = corre({});
    EXPECT_EQ(c.codigo, 2);
    EXPECT_TRUE(c.errores.contains("interruptor")) << c.errores.toStdString();
    EXPECT_TRUE(c.log.isEmpty());
}

TEST_F(ProgramaTest, LosTresTrabajosCorrenEnOrdenYTerminanBien) {
    // Upper case "/P" and the joined "/c/v" are both accepted; the start line lists the switches
    // in lower case as /c /v /p, the order the jobs then run in, not the order given.
    const Corrida c = corre({QStringLiteral("/P"), QStringLiteral("/c/v")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    const QStringList l = lineas(c.log);
    ASSERT_FALSE(l.isEmpty());
    EXPECT_EQ(l.first(), "Inicio de LealtadQuirolan 3.0.5 (sin ventana), interruptores: /c /v /p");
    // The end line says how long the run took and which databases it used.
    static const QRegularExpression fin(QStringLiteral(
        "^Fin de la corrida, estado de salida 0, duración \\d+\\.\\d s, bases: local \\S+ en 127\\.0\\.0\\.1:\\d+, "
        "remota \\S+ en 127\\.0\\.0\\.1:\\d+$"));
    EXPECT_TRUE(fin.match(l.last()).hasMatch()) << l.last().toStdString();
    // Only the three lines each job writes are kept, so other log lines between them do not affect
    // the comparison.
    QStringList trabajos;
    for (const QString& linea : l)
        if (linea.startsWith("Proceso automático, ") || linea.startsWith("Inicia: ") || linea.startsWith("Termina: "))
            trabajos << linea;
    EXPECT_EQ(
        trabajos,
        (QStringList{"Proceso automático, Leer clientes", "Inicia: Leer clientes", "Termina: Leer clientes",
                     "Proceso automático, Grabar ventas", "Inicia: Grabar ventas", "Termina: Grabar ventas",
                     "Proceso automático, Leer promociones", "Inicia: Leer promociones", "Termina: Leer promociones"}));
    // Standard error carries the same lines for the scheduler.
    EXPECT_TRUE(c.errores.contains("Termina: Leer promociones"));
    // The start-up did its work: settings enciphered, markers in place.
    EXPECT_EQ(lib.LeeIni(kRemota, QStringLiteral("Info. encriptada"), ini()), "S");
    // The stored password must differ from the plain text once the start-up has enciphered it.
    EXPECT_NE(lib.LeeIni(kRemota, QStringLiteral("Password"), ini()), ServidorDePrueba::password());
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM configura WHERE Dato LIKE '%_Quirolan'"), "3");
    sinPasswords(c);
}

TEST_F(ProgramaTest, UnaBaseQueNoAbreQuedaEnLaBitacoraYDaErrorDeSalida) {
    // A database that does not exist, with kPasswordRemoto as the password, so the failure message
    // can be checked to name the database and user while never showing the password.
    lib.EscribeIni(kRemota, QStringLiteral("Base de datos"), QStringLiteral("no_existe_lq"), ini());
    lib.EscribeIni(kRemota, QStringLiteral("Password"), kPasswordRemoto, ini());

    const Corrida c = corre({QStringLiteral("/c")});

    EXPECT_EQ(c.codigo, 1);
    const QStringList l = lineas(c.log);
    const QStringList fallas = l.filter(QStringLiteral("no se abrió"));
    ASSERT_FALSE(fallas.isEmpty()) << c.log.toStdString();
    EXPECT_TRUE(fallas[0].contains("no_existe_lq")) << fallas[0].toStdString();
    EXPECT_TRUE(fallas[0].contains(ServidorDePrueba::usuario())) << fallas[0].toStdString();
    EXPECT_TRUE(l.last().startsWith("Fin de la corrida, estado de salida 1,"));
    sinPasswords(c);
}

TEST_F(ProgramaTest, UnaInstalacionInvalidaTerminaSinLeerLaConexionRemota) {
    // Points the host installation path at a folder that is not there; the run stops before any
    // job and before enciphering, so the flag stays "N".
    lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("Ruta de Mesaclara Premium"),
                   carpeta.filePath(QStringLiteral("no_hay")), ini());

    const Corrida c = corre({QStringLiteral("/v")});

    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.log.contains("no es una instalación válida")) << c.log.toStdString();
    EXPECT_FALSE(c.log.contains("Inicia: Grabar ventas"));
    EXPECT_EQ(lib.LeeIni(kRemota, QStringLiteral("Info. encriptada"), ini()), "N");
    EXPECT_TRUE(lineas(c.log).last().startsWith("Fin de la corrida, estado de salida 1,"));
}

TEST_F(ProgramaTest, ConVentanaLosInterruptoresCorrenYElProgramaSeCierraConSuEstado) {
    const Corrida bien = corre({QStringLiteral("/c")}, true);
    EXPECT_EQ(bien.codigo, 0) << bien.errores.toStdString();
    QStringList l = lineas(bien.log);
    EXPECT_EQ(l.first(), "Inicio de LealtadQuirolan 3.0.5 (con ventana), interruptores: /c");
    EXPECT_TRUE(l.contains("Termina: Leer clientes"));
    EXPECT_TRUE(l.last().startsWith("Fin de la corrida, estado de salida 0,"));

    // Deleted so the second run's log holds only its own lines, and first and last refer to that
    // run.
    QFile::remove(carpeta.filePath(QStringLiteral("LealtadQuirolan.log")));
    lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("Base de datos a usar"), QStringLiteral("no_hay_lq"),
                   ini());
    const Corrida mal = corre({QStringLiteral("/p")}, true);
    EXPECT_EQ(mal.codigo, 1);
    l = lineas(mal.log);
    EXPECT_FALSE(l.filter(QStringLiteral("no se abrió")).isEmpty()) << mal.log.toStdString();
    EXPECT_TRUE(l.last().startsWith("Fin de la corrida, estado de salida 1,"));
    sinPasswords(mal);
}

TEST_F(ProgramaTest, UnErrorAlIniciarTerminaConErrorSinEsperarANadie) {
    // A program folder that does not exist: the run ends with 1 at start-up and names the folder
    // on standard error.
    const Corrida c = corre({QStringLiteral("/c")}, false, carpeta.filePath(QStringLiteral("no_existe")));
    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.errores.contains("no existe la carpeta de datos " + carpeta.filePath(QStringLiteral("no_existe"))))
        << c.errores.toStdString();
}

} // namespace
