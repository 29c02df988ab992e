/*
 * Tests the main window against the test databases, offscreen. Each test gets a temporary program
 * folder whose two INI files point at the test server, builds a window from a modComun over that
 * folder, and answers its message boxes through a Respondedor, which records every box it sees.
 * Most tests swap the window's job runners for spies (espia) that record which job ran and how the
 * window looked at that moment. Others run the real jobs against the platform database after
 * conPlataformaDePrueba. Form_Load must succeed before the window is shown, clicked or activated,
 * and file opens are captured by an opener set in SetUp and replaced in TearDown.
 */
#include "ProgramaDePrueba.h"
#include "Respondedor.h"
#include "VentanasDePrueba.h"

#include <BasesDePrueba.h>
#include <Bloqueo.h>
#include <MainDePrueba.h>

#include <DeArchivos.h>
#include <Error.h>
#include <LibVXRT.h>
#include <frmPrincipal.h>
#include <modComun.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

namespace {

// Section name under which SetUp writes the point of sale's connection into
// mesaclara/Mesaclara.ini.
const QString kMC = QStringLiteral("Mesaclara Premium");

// A program folder whose settings point at the test's databases.
class VentanaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    // A fresh folder per test, so INI files and the log never carry over from one test to another.
    QTemporaryDir carpeta;
    hostlib::LibVXRT lib;
    QStringList abiertos;
    // One entry per runner call, as "job|Label2 text or empty|bAutomatico|window enabled", built
    // in espia.
    QStringList corridos;
    // The progress panel's text (empty when hidden) and the wait cursor, as the last runner saw them.
    QString progresoAlCorrer;
    bool esperaAlCorrer = false;

    // The program's INI names the mesaclara folder and the host database, while the remote server
    // is remoto.test. No test server has that name, so only tests that call conPlataformaDePrueba
    // reach a platform.
    void SetUp() override {
        const QString ini = carpeta.filePath(QStringLiteral("LealtadQuirolan.ini"));
        const QString mc = carpeta.filePath(QStringLiteral("mesaclara"));
        // The folder must exist: a Mesaclara path that does not makes Form_Load fail, as the
        // no_hay test shows.
        QDir().mkpath(mc);
        const QString mcIni = mc + QStringLiteral("/Mesaclara.ini");
        lib.EscribeIni(kMC, QStringLiteral("MySQLServer"), ServidorDePrueba::servidor(), mcIni);
        lib.EscribeIni(kMC, QStringLiteral("MySQLPuerto"), QString::number(ServidorDePrueba::puerto()), mcIni);
        lib.EscribeIni(kMC, QStringLiteral("MySQLUsuario"), ServidorDePrueba::usuario(), mcIni);
        lib.EscribeIni(kMC, QStringLiteral("MySQLPassword"), ServidorDePrueba::password(), mcIni);
        lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("Ruta de Mesaclara Premium"), mc, ini);
        lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("Base de datos a usar"), bases.host(), ini);
        lib.EscribeIni(QStringLiteral("Conexión remota"), QStringLiteral("Servidor"), QStringLiteral("remoto.test"),
                       ini);
        // Paths are recorded rather than opened, so tests can check what a click or double click
        // would open.
        hostlib::DeArchivos::ponAbridor([this](const QString& ruta) { abiertos.append(ruta); });
    }
    void TearDown() override {
        // Replaced because the recording lambda captures this fixture, which is about to be
        // destroyed.
        hostlib::DeArchivos::ponAbridor([](const QString&) {});
    }

    QString ini() const { return carpeta.filePath(QStringLiteral("LealtadQuirolan.ini")); }
    QString rutaLog() const { return carpeta.filePath(QStringLiteral("LealtadQuirolan.log")); }

    // For the real jobs: the platform's settings at the test's platform database (SetUp names a
    // server that does not exist) and the host's markers.
    void conPlataformaDePrueba() {
        // Every remote key is overwritten on each call, so a test can break one value per case and
        // undo it by calling this again.
        const QString r = QStringLiteral("Conexión remota");
        lib.EscribeIni(r, QStringLiteral("Servidor"), ServidorDePrueba::servidor(), ini());
        lib.EscribeIni(r, QStringLiteral("Base de datos"), bases.plataforma(), ini());
        lib.EscribeIni(r, QStringLiteral("Usuario"), ServidorDePrueba::usuario(), ini());
        lib.EscribeIni(r, QStringLiteral("Puerto"), QString::number(ServidorDePrueba::puerto()), ini());
        lib.EscribeIni(r, QStringLiteral("Password"), ServidorDePrueba::password(), ini());
        lib.EscribeIni(r, QStringLiteral("Info. encriptada"), QStringLiteral("N"), ini());
    }
    // An empty string when there is no log yet, so contains() checks fail instead of reading a
    // missing file.
    QString log() const {
        QFile f(rutaLog());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Runners that only say that they ran (and in which state the window was).
    void espia(frmPrincipal& v, modComun& comun) {
        // Builds one runner per job name. The runner captures v and comun by reference, so both
        // must outlive every click or activation that may call it; each test keeps them alive to
        // its end.
        auto apunta = [&](const char* nombre) {
            return [this, &v, &comun, nombre] {
                auto* label2 = v.findChild<QLabel*>(QStringLiteral("Label2"));
                auto* label1 = v.findChild<QLabel*>(QStringLiteral("Label1"));
                // Empty when the progress panel is hidden, so a runner called while the window is
                // not busy records "".
                progresoAlCorrer = label1->isHidden() ? QString() : label1->text();
                esperaAlCorrer =
                    QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                // bool arguments are formatted as 0 or 1, so "LeerClientes||0|0" means Label2
                // hidden, not automatic, and the window disabled while the job ran.
                corridos << QStringLiteral("%1|%2|%3|%4")
                                .arg(QString::fromUtf8(nombre), label2->isHidden() ? QString() : label2->text())
                                .arg(comun.e().bAutomatico)
                                .arg(v.isEnabled());
            };
        };
        v.corredores.EjecutaLeerClientes = apunta("LeerClientes");
        v.corredores.EjecutaGrabarVentas = apunta("GrabarVentas");
        v.corredores.EjecutaLeerPromociones = apunta("LeerPromociones");
        v.corredores.EjecutaActualizarTarjetas = apunta("ActualizarTarjetas");
        v.corredores.Cotejar = apunta("Cotejar");
        v.corredores.PorcentajeDePuntos = apunta("PorcentajeDePuntos");
    }

    // A missing widget is recorded as a failure naming it, and null is still returned.
    template <class T = QPushButton> T* control(frmPrincipal& v, const char* nombre) {
        T* c = v.findChild<T*>(QString::fromLatin1(nombre));
        EXPECT_NE(c, nullptr) << nombre;
        return c;
    }

    // A person answers Sí to a button's question and Aceptar to what follows (or chooses the
    // button captioned eligeBoton), the real job running: the boxes seen, and whether the window
    // was the person's again afterwards (enabled, no progress, the normal cursor).
    struct Pulsacion {
        QList<Respondedor::Caja> vistas;
        bool libre = false;
    };
    // Builds its own window on every call, so each case starts from the INI as it now stands. If
    // loading fails it returns no boxes and libre false.
    Pulsacion pulsaConSi(const char* boton, const QString& eligeBoton = {}) {
        modComun comun(carpeta.path());
        frmPrincipal v(comun, QString());
        Pulsacion p;
        if (!v.Form_Load()) {
            ADD_FAILURE() << "the window did not load";
            return p;
        }
        v.show();
        Respondedor respondedor;
        // Answers are used in order: Sí for the button's question, Aceptar for the box that
        // follows.
        respondedor.respuestas = {QMessageBox::Yes, QMessageBox::Ok};
        respondedor.eligeBoton = eligeBoton;
        control(v, boton)->click();
        p.vistas = respondedor.vistas;
        // Free only when all three hold at once: the window enabled, the progress panel hidden,
        // and no override cursor left.
        p.libre = v.isEnabled() && control<QLabel>(v, "Label1")->isHidden() && !QApplication::overrideCursor();
        return p;
    }
};

TEST_F(VentanaTest, CaptionsTipsColoresYOrdenDeTabulacion) {
    modComun comun(carpeta.path());
    frmPrincipal v(comun, QString());
    ASSERT_TRUE(v.Form_Load());

    EXPECT_EQ(v.windowTitle(), "Programa de Lealtad, Quirolan      3.0.5");
    // Sizes are given in 1/1440 of a logical inch. At 96 dpi the factor is 96/1440, so the width
    // is 6135·96/1440 = 409 and the height 6915·96/1440 = 461 pixels.
    const double dpi = v.logicalDpiX() / 1440.0;
    EXPECT_EQ(v.size(), QSize(qRound(6135 * dpi), qRound(6915 * v.logicalDpiY() / 1440.0)));

    const struct {
        const char* nombre;
        const char* caption;
        int arriba;
        QString tip;
    } botones[] = {
        {"cmdLeerCtes", "Leer clientes", 1560,
         "Copia los clientes nuevos de la plataforma de Quirolan hacia mesaclara"},
        {"cmdGrabarVtas", "Grabar ventas", 2280,
         "Sube las ventas de tickets (pagos de cuentas de mesas) hacia la plataforma de Quirolan. Tambien baja los "
         "movimientos adicionales que estén en la plataforma de Quirolan (tales como bonos de bienvenida, etc.) "
         "hacia Mesaclara, y copia los movimientos de ajustes de saldos de puntos que hubiera en Mesaclara hacia "
         "Quirolan"},
        {"cmdLeerPromociones", "Leer promociones", 3000,
         "Baja las promociones que estén en la plataforma de Quirolan hacia Mesaclara"},
        {"cmdPuntos", "Porcentaje de puntos para productos", 3720,
         "Esta opción cambia la cantidad de puntos en porcentaje de cada producto, en un solo movimiento (a todos "
         "en bloque), dentro del programa Mesaclara"},
        {"cmdTarjetas", "Empatar números de tarjetas con clientes", 4440,
         "Esta opción sirve para los casos en que hubiera cambios del numero de tarjeta de algún cliente, para que "
         "en automático se pasen hacia Mesaclara"},
        {"cmdComprobarPuntos", "Comprobar saldos de puntos", 5160,
         "Esta opción compara la cantidad de puntos entre la platafroma de Quirolan contra la de Mesaclara y "
         "muestra las dieferencias (en el caso de que existan) en un archivo de texto"},
    };
    for (const auto& b : botones) {
        SCOPED_TRACE(b.nombre);
        QPushButton* boton = control(v, b.nombre);
        ASSERT_NE(boton, nullptr);
        EXPECT_EQ(boton->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(boton->toolTip(), b.tip);
        // At 96 dpi the first button sits at x 32, y 1560·96/1440 = 104, and is 345 by 33 pixels.
        EXPECT_EQ(boton->geometry(),
                  QRect(qRound(480 * dpi), qRound(b.arriba * dpi), qRound(5175 * dpi), qRound(495 * dpi)));
    }

    auto* label3 = control<QLabel>(v, "Label3");
    auto* label2 = control<QLabel>(v, "Label2");
    auto* label1 = control<QLabel>(v, "Label1");
    EXPECT_FALSE(label3->isHidden());
    EXPECT_TRUE(label2->isHidden());
    EXPECT_TRUE(label1->isHidden());
    // The two panels share a background colour, and Label2 alone is drawn in bold red.
    for (QLabel* panel : {label3, label1})
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(0xE0, 0xF3, 0xFE));
    EXPECT_EQ(label2->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(label2->font().bold());

    // Tab walks the buttons in the designed order; the labels never take the focus.
    const QStringList orden = {"cmdLeerCtes", "cmdGrabarVtas", "cmdLeerPromociones",
                               "cmdPuntos",   "cmdTarjetas",   "cmdComprobarPuntos"};
    QStringList cadena;
    QWidget* w = control(v, "cmdLeerCtes");
    // The focus chain is circular, so the walk stops after 40 steps or once six tab stops are
    // collected. Widgets without TabFocus are skipped along the way.
    for (int i = 0; i < 40 && cadena.size() < orden.size(); ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            cadena << w->objectName();
    EXPECT_EQ(cadena, orden);
    EXPECT_EQ(label3->focusPolicy(), Qt::NoFocus);
}

// The first pass runs without the .pro file. The second creates it empty, and it stays until the
// temporary folder is removed.
TEST_F(VentanaTest, Label3MuestraLasConexionesYElRemotoSoloEnLaCarpetaDeDesarrollo) {
    for (bool desarrollo : {false, true}) {
        SCOPED_TRACE(desarrollo);
        QFile proyecto(carpeta.filePath(QStringLiteral("LealtadQuirolan.pro")));
        if (desarrollo) {
            ASSERT_TRUE(proyecto.open(QIODevice::WriteOnly));
            proyecto.close();
        }
        modComun comun(carpeta.path());
        frmPrincipal v(comun, QString());
        ASSERT_TRUE(v.Form_Load());
        // The caption keeps a CR between server and database and a CRLF before the remote server.
        // The shown text has no CR, so it splits into 2 lines, or 3 with the remote line.
        QString esperado =
            " Servidor: " + ServidorDePrueba::servidor() + QChar(13) + "  Base de datos: " + bases.host();
        if (desarrollo)
            esperado += "\r\n  Remoto: remoto.test";
        EXPECT_EQ(v.captionLabel3(), esperado);
        const QString mostrado = control<QLabel>(v, "Label3")->text();
        EXPECT_FALSE(mostrado.contains(QChar(13)));
        EXPECT_EQ(mostrado.split(QChar(10)).size(), desarrollo ? 3 : 2);
    }
}

// For each of the five asking buttons, Sí then No. Only Sí calls the runner, and it must find the
// window disabled and not automatic.
TEST_F(VentanaTest, CadaBotonPreguntaYSoloConSiCorreSuTrabajo) {
    modComun comun(carpeta.path());
    frmPrincipal v(comun, QString());
    ASSERT_TRUE(v.Form_Load());
    espia(v, comun);

    const struct {
        const char* boton;
        const char* pregunta;
        const char* titulo;
        const char* corredor;
    } casos[] = {
        {"cmdLeerCtes", "¿Desea leer clientes desde la base de datos remota?", "Leer clientes", "LeerClientes"},
        {"cmdGrabarVtas", "¿Desea grabar las ventas, a la base de datos remota?", "Grabar ventas", "GrabarVentas"},
        {"cmdLeerPromociones", "¿Desea leer las promociones desde la base de datos remota?", "Leer promociones",
         "LeerPromociones"},
        {"cmdTarjetas", "¿Desea actualizar las tarjetas con los clientes?", "Actualizar tarjetas",
         "ActualizarTarjetas"},
        {"cmdComprobarPuntos", "¿Desea comprobar los saldos en puntos de cada cliente?", "Comprobar saldo de puntos",
         "Cotejar"},
    };
    for (const auto& c : casos) {
        for (bool si : {true, false}) {
            SCOPED_TRACE(std::string(c.boton) + (si ? " Sí" : " No"));
            Respondedor respondedor;
            respondedor.respuestas = {si ? QMessageBox::Yes : QMessageBox::No};
            corridos.clear();
            control(v, c.boton)->click();
            ASSERT_EQ(respondedor.vistas.size(), 1);
            EXPECT_EQ(respondedor.vistas[0].texto, QString::fromUtf8(c.pregunta));
            EXPECT_EQ(respondedor.vistas[0].titulo, QString::fromUtf8(c.titulo));
            EXPECT_EQ(respondedor.vistas[0].icono, QMessageBox::Question);
            EXPECT_TRUE(respondedor.vistas[0].yesPorDefecto);
            EXPECT_EQ(corridos, si ? QStringList{QString::fromUtf8(c.corredor) + "||0|0"} : QStringList{});
            if (si) {
                // Busy from the answer on, before any connection is tried.
                EXPECT_EQ(progresoAlCorrer,
                          control(v, c.boton)->text() +
                              "\nConectando con la plataforma (remoto.test:3306) y el punto de venta (" +
                              ServidorDePrueba::servidor() + ':' + QString::number(ServidorDePrueba::puerto()) +
                              ")...");
                EXPECT_TRUE(esperaAlCorrer);
            }
            // After Sí and after No alike, the window is enabled again and the cursor restored.
            EXPECT_TRUE(v.isEnabled());
            EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        }
    }

    // The percentage job asks its own questions: the button runs it straight away.
    Respondedor respondedor;
    corridos.clear();
    control(v, "cmdPuntos")->click();
    EXPECT_TRUE(respondedor.vistas.isEmpty());
    EXPECT_EQ(corridos, QStringList{"PorcentajeDePuntos||0|0"});
    // It asks before it connects: no progress and no wait cursor over its questions.
    EXPECT_EQ(progresoAlCorrer, QString());
    EXPECT_FALSE(esperaAlCorrer);

    // Start and end are logged around the runner even though it is only the spy.
    EXPECT_TRUE(log().contains("Inicia: Comprobar saldos de puntos"));
    EXPECT_TRUE(log().contains("Termina: Comprobar saldos de puntos"));
}

// Switches are matched without regard to case, and jobs always run clients, sales, promotions
// whatever order the switches come in. The path case expects GrabarVentas alone, the one job whose
// /v shows up in "/ventas".
TEST_F(VentanaTest, LosInterruptoresCorrenEnOrdenFijoYCierranElPrograma) {
    const struct {
        const char* linea;
        QStringList esperados;
    } casos[] = {
        {"/C", {"LeerClientes|Proceso automático, Leer clientes|1|0"}},
        {"/p /c",
         {"LeerClientes|Proceso automático, Leer clientes|1|0",
          "LeerPromociones|Proceso automático, Leer promociones|1|0"}},
        {"/c/v/p",
         {"LeerClientes|Proceso automático, Leer clientes|1|0", "GrabarVentas|Proceso automático, Grabar ventas|1|0",
          "LeerPromociones|Proceso automático, Leer promociones|1|0"}},
        {"C:/datos/ventas/x.txt", {"GrabarVentas|Proceso automático, Grabar ventas|1|0"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linea);
        corridos.clear();
        modComun comun(carpeta.path());
        frmPrincipal v(comun, QString::fromUtf8(c.linea));
        ASSERT_TRUE(v.Form_Load());
        espia(v, comun);
        Respondedor respondedor;
        // Switches act on activation, not on load, and each run is marked automatic with Label2
        // naming the job.
        v.Form_Activate();
        EXPECT_EQ(corridos, c.esperados);
        EXPECT_TRUE(respondedor.vistas.isEmpty());
        EXPECT_EQ(v.codigoSalida(), 0);
        EXPECT_EQ(comun.e().oLibVXRT, nullptr) << "the window was not unloaded";
    }
}

// A command line holding only the executable's path starts no job. Activating twice checks that a
// repeated activation does not start one either.
TEST_F(VentanaTest, SinInterruptoresLaVentanaQuedaAbiertaYNoEsAutomatica) {
    modComun comun(carpeta.path());
    frmPrincipal v(comun, QStringLiteral("C:/Lealtad/LealtadQuirolan.exe"));
    ASSERT_TRUE(v.Form_Load());
    espia(v, comun);
    v.show();
    v.Form_Activate();
    v.Form_Activate();
    EXPECT_TRUE(corridos.isEmpty());
    EXPECT_TRUE(v.isVisible());
    EXPECT_FALSE(comun.e().bAutomatico);
    EXPECT_NE(comun.e().oLibVXRT, nullptr);

    // A double click on the background opens the settings file; one on a label does not.
    QTest::mouseDClick(control<QLabel>(v, "Label3"), Qt::LeftButton);
    EXPECT_TRUE(abiertos.isEmpty());
    // Four pixels in from the bottom-left corner, which the test takes as background rather than
    // any label.
    QTest::mouseDClick(&v, Qt::LeftButton, {}, QPoint(4, v.height() - 4));
    EXPECT_EQ(abiertos, QStringList{ini()});
}

TEST_F(VentanaTest, UnaRutaDeMesaclaraIncorrectaNuncaMuestraLaVentanaNiLeeLaConexionRemota) {
    lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("Ruta de Mesaclara Premium"),
                   carpeta.filePath(QStringLiteral("no_hay")), ini());
    modComun comun(carpeta.path());
    frmPrincipal v(comun, QString());
    espia(v, comun);
    Respondedor respondedor;
    // Aceptar for the error and No to the offer to edit the INI, so nothing is opened.
    respondedor.respuestas = {QMessageBox::Ok, QMessageBox::No};
    EXPECT_FALSE(v.Form_Load());
    EXPECT_FALSE(v.isVisible());
    EXPECT_NE(v.codigoSalida(), 0);
    ASSERT_EQ(respondedor.vistas.size(), 2);
    EXPECT_EQ(respondedor.vistas[0].titulo, "Atención");
    EXPECT_EQ(respondedor.vistas[0].icono, QMessageBox::Critical);
    EXPECT_TRUE(respondedor.vistas[0].texto.contains("\n(" + ini() + ")\n")); // each CR shown as a line break
    EXPECT_EQ(respondedor.vistas[1].titulo, "Editar INI");
    EXPECT_TRUE(abiertos.isEmpty());
    // Only the key written before the test: the remote settings were never read.
    EXPECT_TRUE(lib.LeeIni(QStringLiteral("Conexión remota"), QStringLiteral("Usuario"), ini()).isEmpty());
    EXPECT_TRUE(lib.LeeIni(QStringLiteral("Conexión remota"), QStringLiteral("Info. encriptada"), ini()).isEmpty());
}

// The same failing job, clicked with no switches and unattended with /v/p. Either way the program
// ends with code 1, and a thrown error must stop /p's job from running after it.
TEST_F(VentanaTest, UnErrorDelTrabajoSeMuestraYTerminaElPrograma) {
    for (const char* linea : {"", "/v/p"}) {
        SCOPED_TRACE(linea);
        // An empty command line means the button is clicked, anything else means activation.
        const bool desatendido = *linea != 0;
        corridos.clear();
        modComun comun(carpeta.path());
        frmPrincipal v(comun, QString::fromUtf8(linea));
        ASSERT_TRUE(v.Form_Load());
        espia(v, comun);
        v.corredores.EjecutaGrabarVentas = [] { throw hostlib::Error(QStringLiteral("Falló la prueba\rotra línea")); };
        Respondedor respondedor;
        respondedor.respuestas = {QMessageBox::Yes, QMessageBox::Ok};
        if (desatendido)
            v.Form_Activate();
        else
            control(v, "cmdGrabarVtas")->click();

        EXPECT_EQ(v.codigoSalida(), 1);
        EXPECT_EQ(comun.e().oLibVXRT, nullptr) << "the program did not end";
        EXPECT_TRUE(corridos.isEmpty()) << "a job ran after the error";
        // The CR in the error becomes a space in the log, whose line ends right after it, while
        // the box below shows it as a line break.
        EXPECT_TRUE(log().contains("Error en Grabar ventas: Falló la prueba otra línea\n")) << log().toStdString();
        if (desatendido) {
            EXPECT_TRUE(respondedor.vistas.isEmpty());
        } else {
            ASSERT_EQ(respondedor.vistas.size(), 2);
            EXPECT_EQ(respondedor.vistas[1].icono, QMessageBox::Critical);
            EXPECT_EQ(respondedor.vistas[1].texto, "Falló la prueba\notra línea");
        }
        QFile::remove(carpeta.filePath(QStringLiteral("LealtadQuirolan.log")));
    }
}

TEST_F(VentanaTest, UnaBaseQueNoAbreDiceQueElTrabajoNoSeHizoYPorQue) {
    bases.ejecuta(bases.host(), QString::fromLatin1(kHostInicial));
    // A password no server accepts and easy to search for, so the box can be checked for not
    // repeating it.
    const QString clave = QStringLiteral("NoEsLaClave-7391");
    const QString remota = QStringLiteral("Conexión remota");
    const struct {
        const char* caso;
        QString seccion, dato, valor, cual, donde;
    } casos[] = {
        {"puerto de la plataforma cerrado", remota, "Puerto", "1", "remota", ServidorDePrueba::servidor() + ":1"},
        {"contraseña equivocada", remota, "Password", clave, "remota", '"' + bases.plataforma() + '"'},
        {"base del host que no existe", "Configuración", "Base de datos a usar", "no_hay_tal_base", "local",
         "\"no_hay_tal_base\""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        conPlataformaDePrueba();
        lib.EscribeIni(c.seccion, c.dato, c.valor, ini());
        // A fresh log per case, so the reason compared below belongs to this case.
        QFile::remove(rutaLog());
        const Pulsacion p = pulsaConSi("cmdLeerCtes");

        ASSERT_EQ(p.vistas.size(), 2);
        const Respondedor::Caja& aviso = p.vistas[1];
        EXPECT_EQ(aviso.titulo, "Atención");
        EXPECT_EQ(aviso.icono, QMessageBox::Warning);
        EXPECT_TRUE(aviso.texto.startsWith("No se hizo Leer clientes: no se pudo abrir la base de datos " + c.cual))
            << aviso.texto.toStdString();
        EXPECT_TRUE(aviso.texto.contains(c.donde)) << aviso.texto.toStdString();
        // The reason is the log's.
        const QString motivo =
            log().section(QStringLiteral("no se abrió la base de datos %1: ").arg(c.cual), 1).section(u'\n', 0, 0);
        EXPECT_FALSE(motivo.isEmpty()) << log().toStdString();
        EXPECT_TRUE(aviso.texto.contains(motivo)) << aviso.texto.toStdString();
        EXPECT_FALSE(aviso.texto.contains(clave));
        // An empty password would be found in any text, so the check only runs when there is one.
        if (!ServidorDePrueba::password().isEmpty()) {
            EXPECT_FALSE(aviso.texto.contains(ServidorDePrueba::password()));
        }
        EXPECT_TRUE(p.libre);
    }
}

// One ticket is skipped. With no button chosen nothing opens, and choosing "Abrir la bitácora"
// opens the log exactly once.
TEST_F(VentanaTest, FilasOmitidasSeCuentanAlTerminarYSeOfreceAbrirLaBitacora) {
    conPlataformaDePrueba();
    bases.ejecuta(bases.host(), QString::fromLatin1(kHostInicial));
    // A ticket whose customer is no platform id: left out, and named in the log.
    bases.ejecuta(bases.host(), QStringLiteral("insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, "
                                               "Puntos, PuntosUsados, CpnId) values (101, '2026-12-01', '13:45:10', "
                                               "'AB-1', 10, 'ANA', 5, 0, 0)"));
    const struct {
        const char* boton;
        QStringList abiertos;
    } casos[] = {{"", {}}, {"Abrir la bitácora", {rutaLog()}}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.boton);
        abiertos.clear();
        const Pulsacion p = pulsaConSi("cmdGrabarVtas", QString::fromUtf8(c.boton));

        ASSERT_EQ(p.vistas.size(), 2);
        const Respondedor::Caja& fin = p.vistas[1];
        EXPECT_EQ(fin.titulo, "Atención");
        EXPECT_EQ(fin.texto.section(u'\n', 0, 0), "Proceso terminado");
        EXPECT_TRUE(fin.texto.contains("\nGrabar ventas, tickets: leídos 1, grabados 0, existentes 0, omitidos 1"))
            << fin.texto.toStdString();
        EXPECT_TRUE(fin.texto.contains("Se omitió 1 fila")) << fin.texto.toStdString();
        EXPECT_TRUE(fin.botones.contains("Abrir la bitácora")) << fin.botones.join('|').toStdString();
        EXPECT_EQ(abiertos, c.abiertos);
        EXPECT_TRUE(p.libre);
    }
}

// While another connection holds a lock the job waits on, a 20 ms timer watches the window. Ticks
// are counted only while it is disabled: the first records progress and cursor, the fifth clicks
// another button, and the tenth asks to close.
TEST_F(VentanaTest, DesdeElSiLaVentanaEstaOcupadaSiguePintandoseYNoGuardaClics) {
    conPlataformaDePrueba();
    bases.ejecuta(bases.host(), QString::fromLatin1(kHostInicial));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("insert into clientes (id_cliente, Nombre) values (20, 'VEINTE')"));
    modComun comun(carpeta.path());
    frmPrincipal v(comun, QString());
    ASSERT_TRUE(v.Form_Load());
    v.show();
    auto* label1 = control<QLabel>(v, "Label1");
    auto* label2 = control<QLabel>(v, "Label2");

    // The job's marker waits on another connection's lock for two seconds, meanwhile a timer of
    // the window's thread looks at the window, clicks another button and asks to close.
    struct {
        int latidos = 0;
        bool visible = false, espera = false;
        QString aviso;
    } visto;
    QTimer reloj;
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        if (v.isEnabled())
            return;
        if (++visto.latidos == 1) {
            visto.visible = label1->isVisible();
            visto.espera = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        } else if (visto.latidos == 5) {
            QTest::mouseClick(control(v, "cmdLeerPromociones"), Qt::LeftButton);
        } else if (visto.latidos == 10) {
            v.close();
            visto.aviso = label2->isVisible() ? label2->text() : QString();
        }
    });
    reloj.start(20);
    Respondedor respondedor;
    respondedor.respuestas = {QMessageBox::Yes, QMessageBox::Ok};
    {
        // The click returns only once the job ends, and the lock is held only around that click.
        Bloqueo bloqueo(bases, QStringLiteral("select * from configura for update"), 2000);
        control(v, "cmdLeerCtes")->click();
    }

    // 25 ticks at 20 ms means at least half a second of events handled while the job was running.
    EXPECT_GE(visto.latidos, 25) << "the window's thread stood still during the job";
    EXPECT_TRUE(visto.visible);
    EXPECT_TRUE(visto.espera);
    // A close asked for mid-job is answered in Label2, and the window stays until the job is done.
    EXPECT_EQ(visto.aviso, "La ventana se cerrará cuando termine el trabajo");
    // The click during the job was not kept for later: only the job's question and its end.
    ASSERT_EQ(respondedor.vistas.size(), 2);
    EXPECT_TRUE(respondedor.vistas[1].texto.startsWith("Proceso terminado\n\nLeer clientes: leídos 1, insertados 1"))
        << respondedor.vistas[1].texto.toStdString();
    EXPECT_FALSE(log().contains("Inicia: Leer promociones"));
    // The close asked for during the job is done once it ends.
    EXPECT_EQ(comun.e().oLibVXRT, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    return ejecutaPruebasConVentanas(argc, argv);
}
