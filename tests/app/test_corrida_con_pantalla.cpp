// The unattended run where a display is, or seems to be: a DISPLAY whose X server is gone, and a
// window closed (as Alt+F4 or a logout close it) while the switches run. The real executable, a
// real X server (Xvfb) and the test databases.
#include "ProgramaDePrueba.h"
#include "ProxyDePrueba.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLibrary>
#include <QTest>

#include <X11/Xlib.h>

#include <unistd.h>

namespace {

// A display number that no X server on this machine uses: far above those that Xvfb -displayfd
// hands out, which start at 0.
int displayLibre() {
    for (int n = 4000 + int(::getpid() % 1000); n < 6000; ++n)
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) &&
            !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    return -1;
}

// Xvfb on a display it picks itself (free at that moment, whatever else runs), for this test only.
class XDePrueba {
public:
    XDePrueba() {
        m_proceso.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                         QStringLiteral("800x600x24")});
        QByteArray salida;
        const QDeadlineTimer plazo(15000);
        while (!salida.contains('\n') && !plazo.hasExpired() && m_proceso.state() != QProcess::NotRunning)
            if (m_proceso.waitForReadyRead(100))
                salida += m_proceso.readAllStandardOutput();
        bool ok = false;
        m_numero = salida.trimmed().toInt(&ok);
        if (!ok)
            m_numero = -1;
    }
    ~XDePrueba() {
        m_proceso.kill();
        m_proceso.waitForFinished(5000);
    }
    bool anda() const { return m_numero >= 0 && m_proceso.state() == QProcess::Running; }
    QString display() const { return QStringLiteral(":%1").arg(m_numero); }

    // What a window manager sends for Alt+F4 or a logout: WM_DELETE_WINDOW to every top-level
    // window. libX11 is loaded here so that the test needs no link option of its own.
    int pideCerrar() const {
        QLibrary x(QStringLiteral("X11"), 6);
        auto abre = reinterpret_cast<Display* (*)(const char*)>(x.resolve("XOpenDisplay"));
        auto raiz = reinterpret_cast<Window (*)(Display*)>(x.resolve("XDefaultRootWindow"));
        auto atomo = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(x.resolve("XInternAtom"));
        auto arbol = reinterpret_cast<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned int*)>(
            x.resolve("XQueryTree"));
        auto envia = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(x.resolve("XSendEvent"));
        auto libera = reinterpret_cast<int (*)(void*)>(x.resolve("XFree"));
        auto sincroniza = reinterpret_cast<int (*)(Display*, Bool)>(x.resolve("XSync"));
        auto cierra = reinterpret_cast<int (*)(Display*)>(x.resolve("XCloseDisplay"));
        if (!abre || !raiz || !atomo || !arbol || !envia || !libera || !sincroniza || !cierra)
            return -1;
        Display* d = abre(display().toLatin1().constData());
        if (!d)
            return -1;
        const Atom protocolos = atomo(d, "WM_PROTOCOLS", False);
        const Atom borrar = atomo(d, "WM_DELETE_WINDOW", False);
        Window r = 0, padre = 0;
        Window* hijas = nullptr;
        unsigned int n = 0;
        int enviados = 0;
        if (arbol(d, raiz(d), &r, &padre, &hijas, &n)) {
            for (unsigned int i = 0; i < n; ++i) {
                XEvent e{};
                e.xclient.type = ClientMessage;
                e.xclient.window = hijas[i];
                e.xclient.message_type = protocolos;
                e.xclient.format = 32;
                e.xclient.data.l[0] = long(borrar);
                e.xclient.data.l[1] = CurrentTime;
                enviados += envia(d, hijas[i], False, NoEventMask, &e) != 0;
            }
            if (hijas)
                libera(hijas);
        }
        sincroniza(d, False);
        cierra(d);
        return enviados;
    }

private:
    int m_numero = -1;
    QProcess m_proceso;
};

class CorridaConPantallaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString cupones() const { return bases.valor(bases.host(), QStringLiteral("select count(*) from cupones")); }
};

TEST_F(CorridaConPantallaTest, UnDisplaySinServidorXCorreSinVentanaOTerminaConUnMensaje) {
    const int libre = displayLibre();
    ASSERT_GT(libre, 0);
    programa.entorno.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(libre));

    // With switches: the headless run, which says why.
    const Corrida conInterruptor = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(conInterruptor.codigo, 0) << conInterruptor.errores.toStdString();
    EXPECT_TRUE(conInterruptor.log.contains(QStringLiteral("La pantalla no responde (DISPLAY=:%1").arg(libre)))
        << conInterruptor.log.toStdString();
    EXPECT_TRUE(conInterruptor.log.contains(QStringLiteral("Termina: Leer clientes")))
        << conInterruptor.log.toStdString();

    // Without: a clear message and status 1, not Qt's abort.
    const Corrida sinInterruptor = programa.corre({});
    EXPECT_EQ(sinInterruptor.codigo, 1) << sinInterruptor.errores.toStdString();
    EXPECT_TRUE(sinInterruptor.errores.contains(QStringLiteral("la pantalla no responde (DISPLAY=:%1").arg(libre)))
        << sinInterruptor.errores.toStdString();
    EXPECT_FALSE(sinInterruptor.errores.contains(QStringLiteral("Reinstalling")))
        << sinInterruptor.errores.toStdString();
}

// "/c /p" with a window; the window is closed while "Leer clientes" runs. The close waits for the
// job's end, "Leer promociones" is not started, the log says so, and the program ends normally.
TEST_F(CorridaConPantallaTest, CerrarLaVentanaDuranteLaCorridaAutomaticaNoLaRompe) {
    XDePrueba x;
    ASSERT_TRUE(x.anda()) << "Xvfb did not start";
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) select seq, concat('Cliente ', "
                                 "seq), concat('T', seq) from seq_1_to_200;"
                                 "insert into promociones (id_promocion, codigo, nombre, puntos, tipo, fecha_inicio) "
                                 "select seq, concat('promo', seq), 'Promo', 10, 'puntos', curdate() from seq_1_to_5"));
    // The host's link is slow, so that the customer import lasts a few seconds.
    ProxyDePrueba lento(QStringLiteral(LQ_PROXY), ServidorDePrueba::puerto(), 0, false, 40);
    programa.lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLPuerto"), QString::number(lento.puerto()),
                            programa.mcIni());
    programa.entorno.insert(QStringLiteral("DISPLAY"), x.display());
    programa.entorno.insert(QStringLiteral("LQ_TAMANO_LOTE"), QStringLiteral("10"));

    std::unique_ptr<QProcess> p = programa.inicia({QStringLiteral("/c"), QStringLiteral("/p")});
    p->closeWriteChannel();
    const QDeadlineTimer plazo(60000);
    while (!programa.log().contains(QStringLiteral("Inicia: Leer clientes")) && !plazo.hasExpired() &&
           p->state() == QProcess::Running)
        QTest::qWait(20);
    ASSERT_EQ(p->state(), QProcess::Running) << programa.log().toStdString() << p->readAllStandardError().toStdString();
    EXPECT_GT(x.pideCerrar(), 0);

    ASSERT_TRUE(p->waitForFinished(120000));
    const QString log = programa.log();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << "the program crashed\n" << log.toStdString();
    EXPECT_EQ(p->exitCode(), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Se pidió cerrar la ventana durante un trabajo"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Termina: Leer clientes"))) << log.toStdString();
    EXPECT_TRUE(log.contains(
        QStringLiteral("La ventana se cerró durante la corrida automática: no se ejecuta Leer promociones")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Inicia: Leer promociones"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Fin de la corrida, estado de salida 1"))) << log.toStdString();
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select count(*) from clientes")), "200");
    EXPECT_EQ(cupones(), "0");
    EXPECT_FALSE(QFile::exists(programa.rutaCandado()));
}

// Each connection is named in the log with its link: server, port, database and TLS, never the
// password.
TEST_F(CorridaConPantallaTest, LaBitacoraNombraCadaEnlaceYSuCifrado) {
    const Corrida c = programa.corre({QStringLiteral("/c")});
    EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
    const QString enlace = QStringLiteral("%1:%2/").arg(ServidorDePrueba::servidor()).arg(ServidorDePrueba::puerto());
    EXPECT_TRUE(
        c.log.contains(QStringLiteral("Conexión con la base de datos local: ") + enlace + bases.host() +
                       QStringLiteral(" (usuario %1), sin TLS (enlace sin cifrar)").arg(ServidorDePrueba::usuario())))
        << c.log.toStdString();
    EXPECT_TRUE(
        c.log.contains(QStringLiteral("Conexión con la base de datos remota: ") + enlace + bases.plataforma() +
                       QStringLiteral(" (usuario %1), sin TLS (enlace sin cifrar)").arg(ServidorDePrueba::usuario())))
        << c.log.toStdString();
    EXPECT_FALSE(c.log.contains(ServidorDePrueba::password()));
}

} // namespace
