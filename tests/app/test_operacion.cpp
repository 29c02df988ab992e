// What whoever looks after an installation uses besides the jobs: the data folder named on the
// command line, a dry run that writes nothing, and a connection check. The real executable each time.
#include "ProgramaDePrueba.h"

#include <FotoDeBases.h>

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Customers on the platform, tickets, bonuses, adjustments and promotions: every routine job has
// rows to store, rows already there and rows it must skip.
constexpr const char* kHost =
    "insert into configura (Dato, Valor, Tipo) values ('UCL_Quirolan', '5', 'N'), "
    "('UFS_Quirolan', date_format(curdate() - interval 3 day, '%Y-%m-%d'), 'F'), ('UPL_Quirolan', '0', 'N');"
    "insert into clientes (Clave, Nombre, Puntos) select seq, concat('CLIENTE ', seq), 0 from seq_1_to_40;"
    "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, CpnId) "
    "select seq, curdate() - interval (seq % 3) day, sec_to_time(seq * 97), if(seq % 10 = 0, 'X', 1 + seq % 40), "
    "seq * 2.5, 'CAJA', seq % 7, if(seq % 4 = 0, 2, 0), 0 from seq_1_to_120;"
    "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket) "
    "select 1 + seq % 40, concat('AJUSTE ', seq), curdate() - interval (seq % 3) day, "
    "sec_to_time(seq * 61), seq % 9, 0, 'GERENTE', 0 from seq_1_to_30";
constexpr const char* kPlataforma =
    "insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, fecha_registro) "
    "select seq, concat('Nombre ', seq), concat('Apellido ', seq), concat('T', seq), curdate() from seq_1_to_60;"
    "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional) "
    "select 1 + seq % 40, 'Abono', seq, timestamp(curdate() - interval 1 day, sec_to_time(seq * 300)), "
    "concat('BONO ', seq), 1 from seq_1_to_15;"
    "insert into promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, fecha_inicio, fecha_limite) "
    "select seq, concat('promo', seq), concat('Promoción ', seq), seq, 0.1, 'puntos', curdate(), "
    "curdate() + interval 30 day from seq_1_to_25";

class OperacionTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    // The lines a job writes about its work (counts, skipped rows, markers), without time stamps
    // and without the lines that only a simulation or only a real run has.
    static QStringList trabajo(const QString& texto) {
        static const QRegularExpression sello(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        QStringList l;
        for (QString linea : texto.split(u'\n', Qt::SkipEmptyParts)) {
            linea.remove(sello);
            if (!linea.startsWith(u"Inicio de ") && !linea.startsWith(u"Fin de la corrida") &&
                !linea.startsWith(u"Simulación"))
                l << linea;
        }
        return l;
    }
};

TEST_F(OperacionTest, SimularNoEscribeNadaYDiceLoQueLaCorridaRealHaceDespues) {
    bases.ejecuta(bases.host(), QString::fromLatin1(kHost));
    bases.ejecuta(bases.plataforma(), QString::fromLatin1(kPlataforma));

    // Job by job, as each is simulated on its own; the first simulation meets the settings in plain
    // text (a real start would encipher them and make the key), the later ones enciphered.
    for (const QString& interruptor : {QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")}) {
        SCOPED_TRACE(interruptor.toStdString());
        const FotoDeBases antes(bases);
        const auto archivosAntes = programa.archivos();

        const Corrida simulada = programa.corre({QStringLiteral("--simular"), interruptor});

        // "/v" skips the tickets of customer 'X', and says so with its exit status, as the real run.
        const int estado = interruptor == QStringLiteral("/v") ? 4 : 0;
        EXPECT_EQ(simulada.codigo, estado) << simulada.salida.toStdString() << simulada.errores.toStdString();
        const auto cambios = FotoDeBases::diferencias(antes, FotoDeBases(bases));
        for (auto i = cambios.cbegin(); i != cambios.cend(); ++i)
            ADD_FAILURE() << "the simulation changed " << i.key().toStdString() << ":\n"
                          << i.value().join(u'\n').left(1500).toStdString();
        EXPECT_EQ(programa.archivos(), archivosAntes) << "the simulation wrote a file";
        EXPECT_TRUE(simulada.salida.contains(QStringLiteral("Simulación, "))) << simulada.salida.toStdString();

        const Corrida real = programa.corre({interruptor});
        EXPECT_EQ(real.codigo, estado) << real.log.toStdString();
        const QStringList hecho = trabajo(real.log);
        EXPECT_FALSE(hecho.filter(QStringLiteral("leíd")).isEmpty()) << real.log.toStdString();
        EXPECT_EQ(trabajo(simulada.salida), hecho);
        QFile::remove(programa.rutaLog());
    }
}

TEST_F(OperacionTest, SimularCuentaLasFilasYLosMarcadoresQueCambiarian) {
    bases.ejecuta(bases.host(), QString::fromLatin1(kHost));
    bases.ejecuta(bases.plataforma(), QString::fromLatin1(kPlataforma));

    const Corrida c = programa.corre({QStringLiteral("--simular"), QStringLiteral("/c")});

    ASSERT_EQ(c.codigo, 0) << c.salida.toStdString();
    // Of customers 6 to 60, 41 to 60 are new to the host; the marker moves from 5 to 60.
    EXPECT_TRUE(c.salida.contains(
        QStringLiteral("Simulación, Leer clientes: %1.clientes: INSERT de 20 filas").arg(bases.host())))
        << c.salida.toStdString();
    EXPECT_TRUE(
        c.salida.contains(QStringLiteral("Simulación, Leer clientes: el marcador UCL_Quirolan de %1 pasaría de 5 a 60")
                              .arg(bases.host())))
        << c.salida.toStdString();
    EXPECT_FALSE(c.salida.contains(ServidorDePrueba::password()));
    EXPECT_EQ(bases.valor(bases.host(), "select count(*) from clientes"), "40");
}

// A host table without transactions keeps what is written to it even after a rollback: its writes
// are reported as what would be done, never run, and the simulation goes on to its end.
TEST_F(OperacionTest, SimularNoEjecutaLoQueNoSePuedeDeshacerYLoReporta) {
    bases.ejecuta(bases.host(), QString::fromLatin1(kHost));
    bases.ejecuta(bases.host(), QStringLiteral("alter table clientes engine = MyISAM"));
    bases.ejecuta(bases.plataforma(), QString::fromLatin1(kPlataforma));

    const Corrida c = programa.corre({QStringLiteral("--simular"), QStringLiteral("/c")});

    EXPECT_EQ(c.codigo, 0) << c.salida.toStdString() << c.errores.toStdString();
    EXPECT_TRUE(c.salida.contains(QStringLiteral("%1.clientes: se harían").arg(bases.host()))) << c.salida.toStdString();
    EXPECT_TRUE(c.salida.contains(QStringLiteral("sentencias INSERT que no se ejecutaron, porque la tabla no guarda "
                                                 "transacciones")))
        << c.salida.toStdString();
    EXPECT_TRUE(c.salida.contains(QStringLiteral("Termina: Leer clientes"))) << c.salida.toStdString();
    EXPECT_EQ(bases.valor(bases.host(), "select count(*) from clientes"), "40");
}

TEST_F(OperacionTest, ProbarConexionDistingueUnSitioBuenoDeUnPasswordEquivocado) {
    const auto archivosAntes = programa.archivos();
    const Corrida bien = programa.corre({QStringLiteral("--probar-conexion")});
    EXPECT_EQ(bien.codigo, 0) << bien.salida.toStdString() << bien.errores.toStdString();
    for (const auto& [cual, base] :
         {std::pair{QStringLiteral("local"), bases.host()}, std::pair{QStringLiteral("remota"), bases.plataforma()}}) {
        const QRegularExpression linea(
            QStringLiteral("^Base de datos %1: bien; servidor 127\\.0\\.0\\.1:\\d+, versión \\S+, base %2, usuario "
                           "lq@\\S+, enlace sin cifrar$")
                .arg(cual, base),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(linea.match(bien.salida).hasMatch()) << bien.salida.toStdString();
    }
    // Nothing written: the settings stay in plain text, no key, no log.
    EXPECT_EQ(programa.archivos(), archivosAntes);

    programa.lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), QStringLiteral("NoEsLaBuena77"),
                            programa.ini());
    const Corrida mal = programa.corre({QStringLiteral("--probar-conexion")});
    EXPECT_EQ(mal.codigo, 1);
    EXPECT_TRUE(mal.salida.contains(QStringLiteral("Base de datos local: bien"))) << mal.salida.toStdString();
    EXPECT_TRUE(mal.salida.contains(QStringLiteral("Base de datos remota: ERROR"))) << mal.salida.toStdString();
    for (const QString& password : {ServidorDePrueba::password(), QStringLiteral("NoEsLaBuena77")})
        EXPECT_FALSE(mal.salida.contains(password) || mal.errores.contains(password)) << "a password leaked";
}

// A connection test pointed at the wrong folder says which folder it tried and what is missing
// there, and creates nothing: not the mistyped folder, not a settings file in an empty one.
TEST_F(OperacionTest, ProbarConexionEnOtraCarpetaLaNombraYNoCreaNada) {
    QTemporaryDir otra;
    const QString vacia = otra.filePath(QStringLiteral("vacia"));
    QDir().mkpath(vacia);
    const struct {
        const char* nombre;
        QString carpeta;
        QString enLaSalida, enLosErrores;
    } casos[] = {
        {"carpeta mal escrita", otra.filePath(QStringLiteral("no-existe")), {},
         QStringLiteral("no existe la carpeta de datos ") + otra.filePath(QStringLiteral("no-existe"))},
        {"carpeta sin archivo de configuración", vacia,
         QStringLiteral("no existe el archivo de configuración %1/LealtadQuirolan.ini").arg(vacia), {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const Corrida r = programa.corre({QStringLiteral("--probar-conexion"), QStringLiteral("--carpeta"), c.carpeta});

        EXPECT_EQ(r.codigo, 1);
        EXPECT_TRUE(r.salida.contains(c.enLaSalida)) << r.salida.toStdString();
        EXPECT_TRUE(r.errores.contains(c.enLosErrores)) << r.errores.toStdString();
        if (!c.enLaSalida.isEmpty()) {
            EXPECT_TRUE(r.salida.startsWith(QStringLiteral("Carpeta de datos: ") + c.carpeta)) << r.salida.toStdString();
        }
        EXPECT_EQ(QDir(otra.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"vacia"});
        EXPECT_TRUE(QDir(vacia).isEmpty());
    }
}

TEST_F(OperacionTest, LaCarpetaDeDatosSeIndicaEnLaLineaDeComandos) {
    // The folder's own name holds "/v" and "/p": only the switch given may run.
    QTemporaryDir otra;
    const QString datos = otra.filePath(QStringLiteral("v/p/datos"));
    QDir().mkpath(datos);
    QFile::copy(programa.ini(), datos + QStringLiteral("/LealtadQuirolan.ini"));
    bases.ejecuta(bases.plataforma(), QString::fromLatin1(kPlataforma));

    // LQ_CARPETA points elsewhere: the command line wins.
    const Corrida c = programa.corre({QStringLiteral("--carpeta"), datos, QStringLiteral("/c")});

    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    const QString log = CarpetaDePrograma::texto(datos + QStringLiteral("/LealtadQuirolan.log"));
    EXPECT_TRUE(log.contains(QStringLiteral("interruptores: /c\n"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Termina: Leer clientes")));
    EXPECT_FALSE(log.contains(QStringLiteral("Grabar ventas")));
    EXPECT_FALSE(QFile::exists(programa.rutaLog()));
    EXPECT_EQ(bases.valor(bases.host(), "select count(*) from clientes"), "60");

    struct Mal {
        QStringList argumentos;
        const char* dice;
    };
    for (const Mal& m : {Mal{{QStringLiteral("/c"), QStringLiteral("--carpeta")}, "--carpeta necesita"},
                         Mal{{QStringLiteral("--carpeta="), QStringLiteral("/c")}, "--carpeta necesita"},
                         Mal{{QStringLiteral("--desconocida"), QStringLiteral("/c")}, "opción desconocida"},
                         Mal{{QStringLiteral("--simular")}, "--simular necesita al menos un interruptor"},
                         Mal{{QStringLiteral("--json")}, "--json va con --estado"},
                         Mal{{QStringLiteral("--estado"), QStringLiteral("/c")}, "--estado va solo"}}) {
        const Corrida r = programa.corre(m.argumentos);
        EXPECT_EQ(r.codigo, 2) << m.argumentos.join(u' ').toStdString();
        EXPECT_TRUE(r.errores.contains(QString::fromUtf8(m.dice))) << r.errores.toStdString();
    }
}

} // namespace

namespace {

// A copy of the executable in a folder of its own (the portable zip, or the Windows setup's
// folder when LealtadQuirolan.instalado is beside it), run with no LQ_CARPETA and ProgramData
// pointing at a scratch folder: --probar-conexion names the data folder it chose, and writes
// nothing. No database is reached: none of these folders holds settings.
TEST(CarpetaDeDatosTest, LaInstalacionDeWindowsUsaProgramDataYLaCopiaPortatilSuCarpeta) {
    QTemporaryDir raiz;
    const QString programa = raiz.filePath(QStringLiteral("Archivos de programa/LealtadQuirolan"));
    const QString comun = raiz.filePath(QStringLiteral("ProgramData"));
    ASSERT_TRUE(QDir().mkpath(programa) && QDir().mkpath(comun));
    const QString copia = programa + QStringLiteral("/LealtadQuirolan");
    ASSERT_TRUE(QFile::copy(QStringLiteral(LQ_PROGRAMA), copia));
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LQ_CARPETA"})
        entorno.remove(QString::fromLatin1(v));
    entorno.insert(QStringLiteral("ProgramData"), comun);
    auto prueba = [&] {
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.start(copia, {QStringLiteral("--probar-conexion")});
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(60000));
        Corrida c;
        c.codigo = p.exitCode();
        c.salida = QString::fromLocal8Bit(p.readAllStandardOutput());
        c.errores = QString::fromLocal8Bit(p.readAllStandardError());
        return c;
    };
    const QString datos = comun + QStringLiteral("/LealtadQuirolan");

    // Portable: its own folder, as it always was.
    Corrida c = prueba();
    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.salida.startsWith(QStringLiteral("Carpeta de datos: ") + programa)) << c.salida.toStdString();

    // Installed by the setup program: ProgramData's folder, named and not made when missing...
    QFile marca(programa + QStringLiteral("/LealtadQuirolan.instalado"));
    ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
    marca.close();
    c = prueba();
    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.errores.contains(QStringLiteral("no existe la carpeta de datos ") + datos)) << c.errores.toStdString();
    EXPECT_FALSE(QFileInfo::exists(datos));

    // ...and used once the setup made it; a settings file beside the program is not read.
    ASSERT_TRUE(QDir().mkpath(datos));
    QFile ini(programa + QStringLiteral("/LealtadQuirolan.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Configuración]\nBase de datos a usar=datos1\n");
    ini.close();
    c = prueba();
    EXPECT_EQ(c.codigo, 1);
    EXPECT_TRUE(c.salida.startsWith(QStringLiteral("Carpeta de datos: ") + datos)) << c.salida.toStdString();
    EXPECT_TRUE(c.salida.contains(QStringLiteral("no existe el archivo de configuración ") + datos))
        << c.salida.toStdString();
    EXPECT_TRUE(QDir(datos).isEmpty());

    // LQ_CARPETA (and --carpeta) still win.
    entorno.insert(QStringLiteral("LQ_CARPETA"), raiz.path());
    c = prueba();
    EXPECT_TRUE(c.salida.startsWith(QStringLiteral("Carpeta de datos: ") + raiz.path())) << c.salida.toStdString();
}

} // namespace
