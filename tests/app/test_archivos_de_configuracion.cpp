// The settings file and the host installation's own file as administrators and accidents leave
// them: hand edits after an undecipherable value, a first start killed midway, a second program
// folder on the same installation, a file edited by two kinds of editor, links, an unreadable file,
// a read-only folder, values with blanks. Each case runs the real executable.
#include "ProgramaDePrueba.h"

#include <Utilerias.h>

#include <QDateTime>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray bytesDe(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ponBytes(const QString& ruta, const QByteArray& bytes) {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << ruta.toStdString();
    f.write(bytes);
}

int permisos(const QString& ruta) {
    struct stat datos {};
    return ::stat(QFile::encodeName(ruta).constData(), &datos) == 0 ? int(datos.st_mode & 07777) : -1;
}

// The lines of bytes that do not start with one of the prefixes.
QByteArray sinLineas(const QByteArray& bytes, const QList<QByteArray>& prefijos) {
    QByteArray r;
    for (const QByteArray& linea : bytes.split('\n'))
        if (std::none_of(prefijos.begin(), prefijos.end(), [&](const QByteArray& p) { return linea.startsWith(p); }))
            r += linea + '\n';
    r.chop(1);
    return r;
}

// Root reads and writes whatever the permissions say; without these two capabilities it meets them
// as any other account does.
QStringList sinPrivilegios() {
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--bounding-set"),
            QStringLiteral("-dac_override,-dac_read_search"), QStringLiteral("--")};
}

const QStringList kClaves = {QStringLiteral("Servidor"), QStringLiteral("Base de datos"), QStringLiteral("Usuario"),
                             QStringLiteral("Puerto"), QStringLiteral("Password")};

class ArchivosDeConfiguracionTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString rutaClave() const { return programa.archivo(QStringLiteral("LealtadQuirolan.key")); }
    QString remota(const QString& clave) const {
        return programa.lib.LeeIni(CarpetaDePrograma::kRemota, clave, programa.ini());
    }
    void ponRemota(const QString& clave, const QString& valor) {
        ASSERT_TRUE(programa.lib.EscribeIni(CarpetaDePrograma::kRemota, clave, valor, programa.ini()));
    }
    QStringList enClaro() const {
        return {ServidorDePrueba::servidor(), bases.plataforma(), ServidorDePrueba::usuario(),
                QString::number(ServidorDePrueba::puerto()), ServidorDePrueba::password()};
    }
    void ponEnClaro() {
        for (int i = 0; i < kClaves.size(); ++i)
            ponRemota(kClaves[i], enClaro()[i]);
        ponRemota(QStringLiteral("Info. encriptada"), QStringLiteral("N"));
    }
    // Each value enciphered once, with the folder's key, and the flag set.
    void esperaCifradoUnaVez() const {
        hostlib::Utilerias util;
        util.ponArchivoClave(rutaClave());
        EXPECT_EQ(remota(QStringLiteral("Info. encriptada")).toUpper(), "S");
        for (int i = 0; i < kClaves.size(); ++i) {
            const QString guardado = remota(kClaves[i]);
            EXPECT_TRUE(guardado.startsWith("ENC1:")) << kClaves[i].toStdString();
            EXPECT_EQ(util.DesEncripta(guardado), enClaro()[i]) << kClaves[i].toStdString();
        }
    }
    void arrancaYConecta(bool trasUnaMuerta = false) const {
        const QStringList c = {QStringLiteral("/c")};
        const Corrida r = trasUnaMuerta ? programa.correTrasUnaMuerta(c) : programa.corre(c);
        EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
        EXPECT_TRUE(r.log.contains("Termina: Leer clientes")) << r.log.toStdString();
        esperaCifradoUnaVez();
    }
};

// The message of an undecipherable value tells the person what to do; each way of doing it must
// leave a file that starts, with every value enciphered once.
TEST_F(ArchivosDeConfiguracionTest, LasEdicionesAManoTrasUnValorIndescifrableArrancanYConectan) {
    const QString quitaBandera = QStringLiteral("quitar la línea de la bandera");
    const struct {
        const char* caso;
        bool dana;       // the password is first made undecipherable, and retyped
        QString bandera; // what the flag is set to, or quitaBandera
    } casos[] = {
        {"reescribir el valor y poner N", true, QStringLiteral("N")},
        {"reescribir el valor y quitar la bandera", true, quitaBandera},
        {"poner N sin reescribir nada", false, QStringLiteral("n")},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ponEnClaro();
        arrancaYConecta();
        if (c.dana) {
            const QString cifrado = remota(QStringLiteral("Password"));
            ponRemota(QStringLiteral("Password"), cifrado.left(cifrado.size() - 6) + QStringLiteral("AAAAAA"));
            const Corrida fallida = programa.corre({QStringLiteral("/c")});
            EXPECT_EQ(fallida.codigo, 1);
            EXPECT_TRUE(fallida.errores.contains(programa.ini())) << fallida.errores.toStdString();
            EXPECT_TRUE(fallida.errores.contains("\"Password\"")) << fallida.errores.toStdString();
            ponRemota(QStringLiteral("Password"), ServidorDePrueba::password());
        }
        if (c.bandera == quitaBandera)
            ponBytes(programa.ini(), sinLineas(bytesDe(programa.ini()), {"Info. encriptada="}));
        else
            ponRemota(QStringLiteral("Info. encriptada"), c.bandera);

        arrancaYConecta();
        // And the start after it.
        arrancaYConecta();
    }
}

TEST_F(ArchivosDeConfiguracionTest, UnPrimerArranqueInterrumpidoEnCualquierMomentoDejaUnArchivoUsable) {
    // From before the settings are read to after the job has begun.
    for (int ms : {0, 3, 6, 10, 15, 20, 30, 40, 55, 70, 90, 120, 160, 220}) {
        SCOPED_TRACE(ms);
        ponEnClaro();
        QFile::remove(rutaClave());
        std::unique_ptr<QProcess> p = programa.inicia({QStringLiteral("/c")});
        QTest::qWait(ms);
        p->kill();
        p->waitForFinished();

        arrancaYConecta(true);
    }
}

// A run killed while it rewrote the settings file or wrote the key leaves its temporary copy; the
// next start removes the old ones, each named in the log, and leaves a recent one (a rewrite of
// another instance may be under way) and everything else alone.
TEST_F(ArchivosDeConfiguracionTest, LasCopiasTemporalesQueDejoUnaCorridaDetenidaSeBorranAlIniciar) {
    const auto conEdad = [](const QString& ruta, int segundos) {
        ponBytes(ruta, "[Conexión remota]\nPassword=copia\n");
        QFile f(ruta);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-segundos), QFileDevice::FileModificationTime));
    };
    const QString viejaIni = programa.ini() + QStringLiteral(".k3Jd9Q");
    const QString viejaClave = rutaClave() + QStringLiteral(".Zx81aB");
    const QString reciente = programa.ini() + QStringLiteral(".Fr35h0");
    const QString dePersona = programa.ini() + QStringLiteral(".antes");
    conEdad(viejaIni, 3600);
    conEdad(viejaClave, 3600);
    conEdad(reciente, 5);
    conEdad(dePersona, 3600);

    arrancaYConecta();
    const QString log = programa.log();
    for (const QString& ruta : {viejaIni, viejaClave}) {
        EXPECT_FALSE(QFile::exists(ruta)) << ruta.toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("Se borró %1, copia temporal que dejó una corrida detenida").arg(ruta)))
            << log.toStdString();
    }
    for (const QString& ruta : {reciente, dePersona}) {
        EXPECT_TRUE(QFile::exists(ruta)) << ruta.toStdString();
        EXPECT_FALSE(log.contains(ruta)) << log.toStdString();
    }
}

// A second program folder on the same host installation reads what the first stored there, and
// the host's file keeps everything but the two keys written: encoding, line ends, mode, sections.
TEST_F(ArchivosDeConfiguracionTest, OtraCarpetaDelProgramaLeeLoQueLaPrimeraGuardoEnElHost) {
    const QByteArray original = "; Mesaclara Premium\r\n"
                                "[Mesaclara Premium]\r\n"
                                "servidor=CAJA-SE\xD1OR\r\n"
                                "MySQLServer=" +
                                ServidorDePrueba::servidor().toUtf8() +
                                "\r\n"
                                "MySQLPuerto=" +
                                QByteArray::number(ServidorDePrueba::puerto()) +
                                "\r\n"
                                "\r\n"
                                "[Impresoras]\r\n"
                                "; la de cocina, \"a\xF1o 2019\"\r\n"
                                "Comandas=EPSON TM-T20  \r\n"
                                "[Sucursal]\r\n"
                                "Nombre=Pe\xF1\x61sco \x80";
    ponBytes(programa.mcIni(), original);
    ASSERT_EQ(::chmod(QFile::encodeName(programa.mcIni()).constData(), 0644), 0);

    // The values stored when the host lacks them are "root" and an empty password, which the test
    // server refuses: a start that read them back tries the host's database as root.
    const auto leyoLoGuardado = [](const Corrida& r) {
        EXPECT_FALSE(r.errores.contains("Error al iniciar")) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains("no se abrió la base de datos local")) << r.errores.toStdString();
        EXPECT_TRUE(r.errores.contains("(usuario root)")) << r.errores.toStdString();
    };
    const Corrida primera = programa.corre({QStringLiteral("/c")});
    leyoLoGuardado(primera);

    const QByteArray despues = bytesDe(programa.mcIni());
    EXPECT_EQ(sinLineas(despues, {"MySQLUsuario=", "MySQLPassword="}), original) << despues.toStdString();
    EXPECT_EQ(despues.count("MySQLUsuario=ENC1:"), 1);
    EXPECT_EQ(despues.count("MySQLPassword=ENC1:"), 1);
    // Written in its section, with the file's own line ends.
    EXPECT_LT(despues.indexOf("MySQLPassword="), despues.indexOf("[Impresoras]"));
    EXPECT_EQ(despues.count("\r\n"), original.count("\r\n") + 2);
    EXPECT_EQ(permisos(programa.mcIni()), 0644);
    // The key of those values is the installation's, as readable as the file it unlocks.
    const QString claveDelHost = programa.mesaclara() + QStringLiteral("/LealtadQuirolan.key");
    EXPECT_EQ(permisos(claveDelHost), 0644);

    CarpetaDePrograma otra(bases);
    ASSERT_TRUE(otra.lib.EscribeIni(CarpetaDePrograma::kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"),
                                    programa.mesaclara(), otra.ini()));
    leyoLoGuardado(otra.corre({QStringLiteral("/c")}));
    EXPECT_EQ(bytesDe(programa.mcIni()), despues);

    // Nor does losing the first folder's own key lose the host's values.
    ASSERT_TRUE(QFile::remove(rutaClave()));
    ponEnClaro();
    leyoLoGuardado(programa.corre({QStringLiteral("/c")}));
    EXPECT_EQ(bytesDe(programa.mcIni()), despues);
}

TEST_F(ArchivosDeConfiguracionTest, UnArchivoConDosCodificacionesConservaSusSecciones) {
    // Rewritten by the program as UTF-8, then one line added by an editor that writes Windows-1252.
    const QByteArray utf8 = bytesDe(programa.ini());
    ASSERT_TRUE(utf8.contains("[Configuraci\xC3\xB3n]"));
    const QByteArray agregada = "; Sucursal de la Se\xF1ora, Pe\xF1\x61sco\n";
    ponBytes(programa.ini(), utf8 + agregada);

    arrancaYConecta();

    const QByteArray despues = bytesDe(programa.ini());
    EXPECT_TRUE(despues.contains("[Configuraci\xC3\xB3n]\n")) << despues.toStdString();
    EXPECT_TRUE(despues.contains("[Conexi\xC3\xB3n remota]\n")) << despues.toStdString();
    EXPECT_TRUE(despues.endsWith(agregada)) << despues.toStdString();
    EXPECT_FALSE(despues.contains("\xC3\x83")) << "read as Windows-1252 and saved back as UTF-8";
}

TEST_F(ArchivosDeConfiguracionTest, NingunArchivoDelProgramaSeEscribeATravesDeUnEnlace) {
    // The first run leaves every file in place; the report is written by the comparison only.
    ASSERT_EQ(programa.corre({QStringLiteral("/c")}).codigo, 0);
    QTemporaryDir fuera;
    const QString victima = fuera.filePath(QStringLiteral("ajeno.txt"));
    const QByteArray ajeno = "no es de LealtadQuirolan\n";

    for (const char* nombre :
         {"LealtadQuirolan.ini", "LealtadQuirolan.key", "LealtadQuirolan.log", "DiferenciasEnSaldos.txt"}) {
        SCOPED_TRACE(nombre);
        const QString ruta = programa.archivo(QString::fromLatin1(nombre));
        const QString aparte = ruta + QStringLiteral(".aparte");
        const bool existia = QFile::exists(ruta);
        if (existia) {
            ASSERT_TRUE(QFile::rename(ruta, aparte));
        }
        // The settings file's link leads to a copy of it, readable as settings.
        ponBytes(victima, existia && QString::fromLatin1(nombre).endsWith(".ini") ? bytesDe(aparte) : ajeno);
        const QByteArray antes = bytesDe(victima);
        ASSERT_EQ(::chmod(QFile::encodeName(victima).constData(), 0644), 0);
        ASSERT_TRUE(QFile::link(victima, ruta));

        const Corrida r = programa.corre({QStringLiteral("/c")});

        EXPECT_EQ(r.codigo, 1);
        EXPECT_TRUE(r.errores.contains(ruta + QStringLiteral(" es un enlace simbólico"))) << r.errores.toStdString();
        EXPECT_FALSE(r.errores.contains("Inicia: Leer clientes")) << r.errores.toStdString();
        EXPECT_EQ(bytesDe(victima), antes);
        EXPECT_EQ(permisos(victima), 0644);

        ASSERT_TRUE(QFile::remove(ruta));
        if (existia) {
            ASSERT_TRUE(QFile::rename(aparte, ruta));
        }
    }
}

TEST_F(ArchivosDeConfiguracionTest, UnaConfiguracionIlegibleSeNombraConSuCausaYNoSeUsanLosPredeterminados) {
    programa.envoltura = sinPrivilegios();
    const QByteArray antes = bytesDe(programa.ini());
    ASSERT_EQ(::chmod(QFile::encodeName(programa.ini()).constData(), 0), 0);

    const Corrida r = programa.corre({QStringLiteral("/c")});

    ASSERT_EQ(::chmod(QFile::encodeName(programa.ini()).constData(), 0600), 0);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_TRUE(r.errores.contains(programa.ini())) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains("Permission denied")) << r.errores.toStdString();
    for (const char* engano : {"No se pudo escribir el archivo de configuración", "ruta de Mesaclara Premium",
                               "Inicia: Leer clientes", "no se abrió"})
        EXPECT_FALSE(r.errores.contains(QString::fromUtf8(engano))) << engano;
    EXPECT_EQ(bytesDe(programa.ini()), antes);
}

// The host's Mesaclara.ini the account may not read is named as such, not as a wrong path.
TEST_F(ArchivosDeConfiguracionTest, UnMesaclaraIniIlegibleSeNombraConSuCausa) {
    programa.envoltura = sinPrivilegios();
    ASSERT_EQ(::chmod(QFile::encodeName(programa.mcIni()).constData(), 0), 0);

    const Corrida r = programa.corre({QStringLiteral("/c")});

    ASSERT_EQ(::chmod(QFile::encodeName(programa.mcIni()).constData(), 0600), 0);
    EXPECT_EQ(r.codigo, 1);
    const QString motivo = QStringLiteral("esta cuenta no tiene permiso para leer ") + programa.mcIni();
    EXPECT_TRUE(r.errores.contains(motivo)) << r.errores.toStdString();
    EXPECT_TRUE(r.log.contains(motivo)) << r.log.toStdString();
}

// A log the account may not write: the run says so on standard error, keeps its lines there, and
// does not end as a success, so that a scheduler notices that nothing was kept.
TEST_F(ArchivosDeConfiguracionTest, UnaBitacoraSinPermisoDeEscrituraSeDiceYTerminaConError) {
    programa.envoltura = sinPrivilegios();
    ponBytes(programa.rutaLog(), "línea de una corrida anterior\n");
    ASSERT_EQ(::chmod(QFile::encodeName(programa.rutaLog()).constData(), 0400), 0);

    const Corrida r = programa.corre({QStringLiteral("/c")});

    ASSERT_EQ(::chmod(QFile::encodeName(programa.rutaLog()).constData(), 0600), 0);
    EXPECT_EQ(r.codigo, 1);
    EXPECT_EQ(r.errores.count(QStringLiteral("no se pudo escribir la bitácora ") + programa.rutaLog()), 1)
        << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains(QStringLiteral("Termina: Leer clientes"))) << r.errores.toStdString();
    EXPECT_EQ(bytesDe(programa.rutaLog()), QByteArray("línea de una corrida anterior\n"));
}

TEST_F(ArchivosDeConfiguracionTest, EnUnaCarpetaDeSoloLecturaCorreConLosValoresComoEstan) {
    programa.envoltura = sinPrivilegios();
    const QByteArray antes = bytesDe(programa.ini());
    ASSERT_EQ(::chmod(QFile::encodeName(programa.ruta()).constData(), 0500), 0);

    const Corrida r = programa.corre({QStringLiteral("/c")});

    ASSERT_EQ(::chmod(QFile::encodeName(programa.ruta()).constData(), 0700), 0);
    // The jobs ran; the log could not be kept, which the exit status tells.
    EXPECT_EQ(r.codigo, 1) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains("no se pudo escribir la bitácora")) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains("no se pudieron cifrar los valores")) << r.errores.toStdString();
    EXPECT_TRUE(r.errores.contains("Termina: Leer clientes")) << r.errores.toStdString();
    EXPECT_EQ(bytesDe(programa.ini()), antes);
    EXPECT_FALSE(QFile::exists(rutaClave()));
}

TEST_F(ArchivosDeConfiguracionTest, UnPasswordConBlancosAlPrincipioYAlFinalConecta) {
    const QString cuenta = QStringLiteral("'lq_blancos'@'127.0.0.1'");
    const QString password = QStringLiteral("  clave con blancos ");
    bases.ejecuta(bases.plataforma(), "CREATE USER IF NOT EXISTS " + cuenta + " IDENTIFIED BY '" + password +
                                          "'; GRANT ALL ON `" + bases.plataforma() + "`.* TO " + cuenta);
    struct Quita {
        const BasesDePrueba& b;
        QString cuenta;
        ~Quita() { b.ejecuta(b.plataforma(), "DROP USER IF EXISTS " + cuenta); }
    } quita{bases, cuenta};
    ponRemota(QStringLiteral("Usuario"), QStringLiteral("lq_blancos"));
    ponRemota(QStringLiteral("Password"), password);

    // In plain text, then enciphered.
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        const Corrida r = programa.corre({QStringLiteral("/c")});
        EXPECT_EQ(r.codigo, 0) << r.errores.toStdString();
    }
    hostlib::Utilerias util;
    util.ponArchivoClave(rutaClave());
    EXPECT_EQ(util.DesEncripta(remota(QStringLiteral("Password"))), password);
}

} // namespace
