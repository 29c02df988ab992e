// One run at a time per installation: the run lock in the program folder, seen from a second
// process (the real executable) and from the window.
#include "ProgramaDePrueba.h"
#include "Respondedor.h"
#include "VentanasDePrueba.h"

#include <MainDePrueba.h>

#include <CorridaSinVentana.h>
#include <frmPrincipal.h>
#include <modComun.h>

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kRechazo = QStringLiteral("otra corrida de LealtadQuirolan ya ejecuta un trabajo en esta instalación");

class UnaCorridaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString marcadores() const {
        return bases.valor(bases.host(), "SELECT COUNT(*) FROM configura WHERE Dato LIKE '%\\_Quirolan'");
    }
    QString encriptada() const {
        return programa.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Info. encriptada"), programa.ini());
    }
    // The lock file as this process writes it, taken and let go again.
    QByteArray candadoPropio() const {
        QLockFile propio(programa.rutaCandado());
        if (!propio.tryLock(0))
            return {};
        QFile f(programa.rutaCandado());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QStringList lineas(const QString& log) {
        static const QRegularExpression sello(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d "));
        QStringList l;
        for (QString linea : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            l << linea.remove(sello);
        return l;
    }
};

TEST_F(UnaCorridaTest, MientrasOtraCorridaTrabajaSeRechazaSinTocarNada) {
    for (bool conVentana : {false, true}) {
        SCOPED_TRACE(conVentana ? "con ventana" : "sin ventana");
        QFile::remove(programa.rutaLog());
        QLockFile otra(programa.rutaCandado());
        ASSERT_TRUE(otra.tryLock(0));

        std::unique_ptr<QProcess> p = programa.inicia({QStringLiteral("/c")}, conVentana);
        p->closeWriteChannel();
        // A message box would wait for ever; the refusal must end the run by itself.
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitCode(), modComun::kEstadoOcupado);
        const QString errores = QString::fromLocal8Bit(p->readAllStandardError());
        const QString quien = QStringLiteral("(proceso %1 en el equipo ").arg(QCoreApplication::applicationPid());
        EXPECT_TRUE(errores.contains(kRechazo)) << errores.toStdString();
        EXPECT_TRUE(errores.contains(quien)) << errores.toStdString();

        const QStringList l = lineas(programa.log());
        ASSERT_EQ(l.size(), 3) << programa.log().toStdString();
        EXPECT_TRUE(l[0].startsWith("Inicio de LealtadQuirolan"));
        EXPECT_TRUE(l[1].startsWith("No se inició la corrida automática (/c): " + kRechazo)) << l[1].toStdString();
        EXPECT_TRUE(l[2].startsWith("Fin de la corrida, estado de salida 3,")) << l[2].toStdString();

        // Refused before its start-up: no marker created, the settings file not even enciphered.
        EXPECT_EQ(marcadores(), "0");
        EXPECT_EQ(encriptada(), "N");
        EXPECT_TRUE(otra.isLocked()) << "the refused run took the lock away";
    }

    // Once the other run is over the same command runs, and leaves no lock behind.
    const Corrida c = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    EXPECT_EQ(marcadores(), "3");
    EXPECT_FALSE(QFile::exists(programa.rutaCandado()));
}

TEST_F(UnaCorridaTest, UnCandadoDeUnProcesoQueYaNoExisteNoDetieneNada) {
    // A lock file as our own process writes it, then given another process id.
    const QByteArray contenido = candadoPropio();
    ASSERT_FALSE(contenido.isEmpty());
    ASSERT_FALSE(QFile::exists(programa.rutaCandado()));

    QProcess muerto;
    muerto.start(QStringLiteral("true"));
    ASSERT_TRUE(muerto.waitForStarted());
    const qint64 pidMuerto = muerto.processId();
    ASSERT_TRUE(muerto.waitForFinished());
    // A live process of another program under a reused process id does not hold the lock either.
    QProcess otroPrograma;
    otroPrograma.start(QStringLiteral("sleep"), {QStringLiteral("300")});
    ASSERT_TRUE(otroPrograma.waitForStarted());

    const struct {
        const char* caso;
        qint64 pid;
    } casos[] = {{"proceso muerto", pidMuerto}, {"id reutilizado por otro programa", otroPrograma.processId()}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        QList<QByteArray> partes = contenido.split('\n');
        partes[0] = QByteArray::number(caso.pid);
        QFile f(programa.rutaCandado());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(partes.join('\n'));
        f.close();

        const Corrida c = programa.corre({QStringLiteral("/c")});
        EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
        EXPECT_FALSE(c.log.contains(kRechazo));
        EXPECT_FALSE(QFile::exists(programa.rutaCandado()));
    }
    otroPrograma.kill();
    otroPrograma.waitForFinished();
}

// A run killed between creating the lock file and writing its owner leaves a file that names no
// process. Once it is older than a live run takes to write its owner, it must not keep every later
// run out (the nightly one would end with 3 every night); while fresh it may be a run starting.
TEST_F(UnaCorridaTest, UnCandadoSinDuenoSeQuitaCuandoYaNoPuedeSerUnaCorridaQueEmpieza) {
    const struct {
        const char* caso;
        QByteArray contenido;
        int segundos; // the file's age
        int codigo;
    } casos[] = {
        {"vacío y viejo", {}, 60, 0},
        {"ilegible y viejo", "\x01\x02 no es un candado", 60, 0},
        {"vacío y recién creado", {}, 0, modComun::kEstadoOcupado},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.caso);
        QFile::remove(programa.rutaLog());
        {
            QFile f(programa.rutaCandado());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(caso.contenido);
            f.close();
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                f.setFileTime(QDateTime::currentDateTime().addSecs(-caso.segundos), QFileDevice::FileModificationTime));
        }
        const Corrida c = programa.corre({QStringLiteral("/c")});
        EXPECT_EQ(c.codigo, caso.codigo) << c.errores.toStdString();
        const QString quitado =
            QStringLiteral("El candado de corrida %1 no decía qué corrida lo tomó").arg(programa.rutaCandado());
        if (caso.codigo == 0) {
            EXPECT_TRUE(c.log.contains(quitado)) << c.log.toStdString();
            EXPECT_TRUE(c.log.contains(QStringLiteral("Termina: Leer clientes"))) << c.log.toStdString();
            EXPECT_FALSE(QFile::exists(programa.rutaCandado()));
        } else {
            EXPECT_FALSE(c.log.contains(quitado)) << c.log.toStdString();
            EXPECT_TRUE(c.log.contains(kRechazo)) << c.log.toStdString();
            EXPECT_EQ(CarpetaDePrograma::texto(programa.rutaCandado()), QString());
            EXPECT_TRUE(QFile::exists(programa.rutaCandado()));
        }
    }
}

// A lock file that is a symbolic link is never followed (nor judged stale through it, nor removed):
// the run stops with status 1 naming the file and what to do. A lock file left by another machine
// on a shared folder cannot be judged from here: the host database's lock guards the run, and the
// log names the file, the machine and what to do.
TEST_F(UnaCorridaTest, UnCandadoQueEsEnlaceOQueDejoOtroEquipoSeNombraYDiceQueHacer) {
    QTemporaryDir fuera;
    const QString destino = fuera.filePath(QStringLiteral("ajeno"));
    {
        QFile f(destino);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("123456\nLealtadQuirolan\notro\n");
    }
    ASSERT_TRUE(QFile::link(destino, programa.rutaCandado()));
    const Corrida enlace = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(enlace.codigo, 1) << enlace.errores.toStdString();
    EXPECT_TRUE(enlace.errores.contains(programa.rutaCandado() + QStringLiteral(" es un enlace simbólico")))
        << enlace.errores.toStdString();
    EXPECT_TRUE(enlace.errores.contains(QStringLiteral("Borre el enlace"))) << enlace.errores.toStdString();
    EXPECT_EQ(marcadores(), "0");
    EXPECT_TRUE(QFileInfo(programa.rutaCandado()).isSymLink());
    EXPECT_EQ(CarpetaDePrograma::texto(destino), QStringLiteral("123456\nLealtadQuirolan\notro\n"));
    ASSERT_TRUE(QFile::remove(programa.rutaCandado()));

    // As another machine writes it: its process id means nothing here.
    const QByteArray contenido = candadoPropio();
    ASSERT_FALSE(contenido.isEmpty());
    QList<QByteArray> partes = contenido.split('\n');
    // Process id, program, machine name, machine id, boot id: all of another machine.
    ASSERT_GE(partes.size(), 5);
    partes[0] = "4242";
    partes[2] = "caja-de-otro-piso";
    partes[3] = "0123456789abcdef0123456789abcdef";
    partes[4] = "01234567-89ab-cdef-0123-456789abcdef";
    {
        QFile f(programa.rutaCandado());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(partes.join('\n'));
    }
    const Corrida otroEquipo = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(otroEquipo.codigo, 0) << otroEquipo.errores.toStdString();
    EXPECT_TRUE(otroEquipo.log.contains(QStringLiteral("El archivo %1 lo dejó otra corrida (proceso 4242 en el equipo "
                                                       "caja-de-otro-piso, desde ")
                                            .arg(programa.rutaCandado())))
        << otroEquipo.log.toStdString();
    EXPECT_TRUE(
        otroEquipo.log.contains(QStringLiteral("queda apartada por el candado de la base de datos del host. Si "
                                               "en ese equipo ya no corre LealtadQuirolan, borre ese archivo.")))
        << otroEquipo.log.toStdString();
    EXPECT_TRUE(otroEquipo.log.contains(QStringLiteral("Termina: Leer clientes"))) << otroEquipo.log.toStdString();
    EXPECT_EQ(marcadores(), "3");
    EXPECT_TRUE(QFile::exists(programa.rutaCandado()));
}

// Windows writes its computer name in capitals while its host name is in small letters; the id of
// the machine may be missing too. The live holder is this very machine's either way.
TEST_F(UnaCorridaTest, UnCandadoDeEsteEquipoConSuNombreEscritoDeOtraManeraDetieneLaCorrida) {
    struct Caso {
        const char* nombre;
        bool conIdDelEquipo;
    };
    for (const Caso& caso : {Caso{"con el id del equipo", true}, Caso{"sin el id del equipo", false}}) {
        SCOPED_TRACE(caso.nombre);
        const QByteArray contenido = candadoPropio();
        QList<QByteArray> partes = contenido.split('\n');
        ASSERT_GE(partes.size(), 5);
        partes[2] = partes[2].toUpper() == partes[2] ? partes[2].toLower() : partes[2].toUpper();
        if (!caso.conIdDelEquipo)
            partes[3].clear();
        {
            QFile f(programa.rutaCandado());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(partes.join('\n'));
        }
        // Held by this live process, as far as the file says.
        const Corrida c = programa.corre({QStringLiteral("/c")});
        EXPECT_EQ(c.codigo, modComun::kEstadoOcupado) << c.errores.toStdString() << c.log.toStdString();
        EXPECT_TRUE(c.errores.contains(kRechazo)) << c.errores.toStdString();
        EXPECT_EQ(marcadores(), "0");
        ASSERT_TRUE(QFile::remove(programa.rutaCandado()));
    }
}

TEST_F(UnaCorridaTest, UnaVentanaAbiertaNoDetieneLaCorridaProgramada) {
    std::unique_ptr<QProcess> ventana = programa.inicia({}, true);
    // Its start-up rewrites the settings file; the scheduled run starts after that is done.
    for (int i = 0; i < 1200 && encriptada() != "S" && ventana->state() == QProcess::Running; ++i)
        QTest::qWait(50);
    ASSERT_EQ(encriptada(), "S") << programa.log().toStdString();
    ASSERT_EQ(ventana->state(), QProcess::Running);

    const Corrida c = programa.corre({QStringLiteral("/c/v/p")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    EXPECT_TRUE(c.log.contains("Termina: Leer promociones"));
    ventana->kill();
    ventana->waitForFinished();
}

// An unattended "/c /v /p" keeps the lock file from before its start-up to after its last job, not
// job by job: a second run started between two of its jobs (here at the log line that announces
// the next one) is refused by the lock file, and the first run's later jobs still run. Its jobs
// only record that they ran, so no database lock hides a lock file let go.
TEST_F(UnaCorridaTest, UnaCorridaAutomaticaApartaLaInstalacionTambienEntreSusTrabajos) {
    modComun comun(programa.ruta());
    CorridaSinVentana corrida(comun, QStringLiteral("/c /v /p"));
    QStringList corridos;
    corrida.corredores.EjecutaLeerClientes = [&corridos] { corridos << QStringLiteral("LeerClientes"); };
    corrida.corredores.EjecutaGrabarVentas = [&corridos] { corridos << QStringLiteral("GrabarVentas"); };
    corrida.corredores.EjecutaLeerPromociones = [&corridos] { corridos << QStringLiteral("LeerPromociones"); };
    QStringList segundas;
    comun.bitacora().alRegistrar = [&](const QString& linea) {
        if (corridos.isEmpty() || !linea.startsWith(QStringLiteral("Proceso automático, ")))
            return;
        const Corrida otra = programa.corre({QStringLiteral("/p")});
        segundas << QStringLiteral("%1 antes de %2").arg(otra.codigo).arg(linea.section(u',', 1).trimmed());
        EXPECT_TRUE(otra.errores.contains(kRechazo)) << otra.errores.toStdString();
    };

    EXPECT_EQ(corrida.ejecuta(), 0);
    EXPECT_EQ(corridos, (QStringList{"LeerClientes", "GrabarVentas", "LeerPromociones"}));
    EXPECT_EQ(segundas, (QStringList{"3 antes de Grabar ventas", "3 antes de Leer promociones"}));
    comun.bitacora().alRegistrar = nullptr;
    EXPECT_FALSE(QFile::exists(programa.rutaCandado()));
}

// The window in this process, with runners that only record that they ran.
class VentanaUnaCorridaTest : public UnaCorridaTest {
protected:
    QStringList corridos;

    void espia(frmPrincipal& v) {
        auto apunta = [this](const char* nombre) {
            return [this, nombre] {
                // Held for the whole job: a second instance cannot take it now.
                QLockFile otra(programa.rutaCandado());
                corridos << QStringLiteral("%1|%2").arg(QString::fromUtf8(nombre)).arg(otra.tryLock(0));
            };
        };
        v.corredores.EjecutaLeerClientes = apunta("LeerClientes");
        v.corredores.EjecutaGrabarVentas = apunta("GrabarVentas");
        v.corredores.EjecutaLeerPromociones = apunta("LeerPromociones");
        v.corredores.EjecutaActualizarTarjetas = apunta("ActualizarTarjetas");
        v.corredores.Cotejar = apunta("Cotejar");
        v.corredores.PorcentajeDePuntos = apunta("PorcentajeDePuntos");
    }
};

TEST_F(VentanaUnaCorridaTest, LaVentanaAvisaQueOtraCorridaTrabajaYSigueAbierta) {
    modComun comun(programa.ruta());
    frmPrincipal v(comun, QString());
    ASSERT_TRUE(v.Form_Load());
    espia(v);
    v.show();
    v.Form_Activate();
    // Open and idle, the window holds no lock.
    {
        QLockFile otra(programa.rutaCandado());
        EXPECT_TRUE(otra.tryLock(0));
    }

    const struct {
        const char* boton;
        const char* nombre;
        const char* corredor;
    } casos[] = {
        {"cmdLeerCtes", "Leer clientes", "LeerClientes"},
        {"cmdGrabarVtas", "Grabar ventas", "GrabarVentas"},
        {"cmdPuntos", "Porcentaje de puntos para productos", "PorcentajeDePuntos"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.boton);
        auto* boton = v.findChild<QPushButton*>(QString::fromLatin1(caso.boton));
        ASSERT_NE(boton, nullptr);
        const bool pregunta = QByteArray(caso.boton) != "cmdPuntos";
        corridos.clear();
        {
            QLockFile otra(programa.rutaCandado());
            ASSERT_TRUE(otra.tryLock(0));
            Respondedor respondedor;
            respondedor.respuestas = {QMessageBox::Yes, QMessageBox::Ok};
            boton->click();
            ASSERT_EQ(respondedor.vistas.size(), pregunta ? 2 : 1);
            const Respondedor::Caja& aviso = respondedor.vistas.last();
            EXPECT_EQ(aviso.titulo, "Atención");
            EXPECT_EQ(aviso.icono, QMessageBox::Warning);
            EXPECT_TRUE(aviso.texto.startsWith(QStringLiteral("No se inició %1: ").arg(QString::fromUtf8(caso.nombre))))
                << aviso.texto.toStdString();
            EXPECT_TRUE(aviso.texto.contains(kRechazo)) << aviso.texto.toStdString();
            EXPECT_TRUE(corridos.isEmpty());
            // The person may try again later: the window stays, nothing was released.
            EXPECT_TRUE(v.isVisible());
            EXPECT_TRUE(v.isEnabled());
            EXPECT_NE(comun.e().oLibVXRT, nullptr);
            EXPECT_EQ(v.codigoSalida(), 0);
        }
        // The other run is over: the same button runs its job, which holds the lock only meanwhile.
        Respondedor respondedor;
        respondedor.respuestas = {QMessageBox::Yes};
        boton->click();
        EXPECT_EQ(corridos, QStringList{QString::fromUtf8(caso.corredor) + "|0"});
        QLockFile despues(programa.rutaCandado());
        EXPECT_TRUE(despues.tryLock(0));
    }
}

TEST_F(VentanaUnaCorridaTest, LosInterruptoresEnLaVentanaSeRechazanConSuEstadoYSinAvisos) {
    QLockFile otra(programa.rutaCandado());
    ASSERT_TRUE(otra.tryLock(0));
    modComun comun(programa.ruta());
    frmPrincipal v(comun, QStringLiteral("/c /v"));
    espia(v);
    Respondedor respondedor;
    EXPECT_FALSE(v.Form_Load());
    EXPECT_EQ(v.codigoSalida(), modComun::kEstadoOcupado);
    EXPECT_TRUE(respondedor.vistas.isEmpty());
    EXPECT_TRUE(corridos.isEmpty());
    EXPECT_EQ(marcadores(), "0");
    EXPECT_TRUE(programa.log().contains("No se inició la corrida automática (/c /v): " + kRechazo));
    otra.unlock();

    // Free, the run keeps the lock over all its switches, not job by job.
    modComun comun2(programa.ruta());
    frmPrincipal v2(comun2, QStringLiteral("/c /v"));
    espia(v2);
    ASSERT_TRUE(v2.Form_Load());
    v2.Form_Activate();
    EXPECT_EQ(corridos, (QStringList{"LeerClientes|0", "GrabarVentas|0"}));
    EXPECT_EQ(v2.codigoSalida(), 0);
    QLockFile despues(programa.rutaCandado());
    EXPECT_TRUE(despues.tryLock(0)) << "the unloaded window kept the lock";
}

} // namespace

int main(int argc, char** argv) {
    return ejecutaPruebasConVentanas(argc, argv);
}
