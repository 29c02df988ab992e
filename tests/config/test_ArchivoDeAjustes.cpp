/*
 * Tests ArchivoDeAjustes, the settings file used at start-up. valorOPredeterminado returns a key's
 * value and writes the default when the key is missing or empty. When the file cannot be written,
 * the caller still gets the default, and the failure is shown once as a warning, or only logged in
 * automatic mode. Under simulation, writes and removals stay in the object's memory: later reads
 * through it see them, but no file changes or appears. Writes the real file would refuse are also
 * refused in simulation, with ultimoError filled in.
 */
#include <ArchivoDeAjustes.h>
#include <EntornoDePrueba.h>

#include <Simulacion.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

namespace {

const QString kSeccion = QStringLiteral("Configuración");

class ArchivoDeAjustesTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    EntornoDePrueba t{bases};
    // ajustes and lib refer into t.e, so they must be declared after t, since members are
    // initialised in declaration order.
    ArchivoDeAjustes& ajustes = t.e.ajustes;
    hostlib::LibVXRT& lib = *t.e.oLibVXRT;
};

TEST_F(ArchivoDeAjustesTest, ElValorPorDefectoSeEscribeSoloCuandoFaltaOEstaVacio) {
    // A file that does not exist yet is created holding the key.
    EXPECT_EQ(ajustes.valorOPredeterminado(kSeccion, QStringLiteral("Uno"), QStringLiteral("d1"), t.e), "d1");
    EXPECT_EQ(lib.LeeIni(kSeccion, QStringLiteral("Uno"), ajustes.ruta()), "d1");

    // An empty key counts as missing and gets the default d2, while a key with its own value keeps
    // it.
    lib.EscribeIni(kSeccion, QStringLiteral("Vacia"), QString(), ajustes.ruta());
    lib.EscribeIni(kSeccion, QStringLiteral("Propia"), QStringLiteral("mía"), ajustes.ruta());

    const struct {
        const char* clave;
        const char* esperado;
    } casos[] = {{"Vacia", "d2"}, {"Propia", "mía"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.clave);
        EXPECT_EQ(ajustes.valorOPredeterminado(kSeccion, c.clave, QStringLiteral("d2"), t.e),
                  QString::fromUtf8(c.esperado));
        EXPECT_EQ(lib.LeeIni(kSeccion, c.clave, ajustes.ruta()), QString::fromUtf8(c.esperado));
    }
    // Successful writes raise no warning on the screen.
    EXPECT_TRUE(t.pantalla.avisos.isEmpty());
}

TEST_F(ArchivoDeAjustesTest, UnArchivoQueNoSePuedeEscribirDaElValorPorDefectoYUnSoloAviso) {
    // Its folder is a plain file: nothing can be written there, not even by root.
    QFile estorbo(t.carpeta.filePath(QStringLiteral("noescribible")));
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    // The path lies under a regular file, so the write fails whatever the account.
    ArchivoDeAjustes ajenos(estorbo.fileName() + QStringLiteral("/LealtadQuirolan.ini"));

    EXPECT_EQ(ajenos.valorOPredeterminado(kSeccion, QStringLiteral("A"), QStringLiteral("da"), t.e), "da");
    EXPECT_EQ(ajenos.valorOPredeterminado(kSeccion, QStringLiteral("B"), QStringLiteral("db"), t.e), "db");

    // Two failed keys on the same object give one warning and one log line, not one per key.
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_EQ(t.pantalla.avisos[0].titulo, "Atención");
    EXPECT_TRUE(t.pantalla.avisos[0].texto.contains(ajenos.ruta()));
    EXPECT_EQ(t.log().count(QStringLiteral("No se pudo escribir el archivo de configuración")), 1);
}

TEST_F(ArchivoDeAjustesTest, SinEscrituraEnModoAutomaticoSoloDejaLaBitacora) {
    // In automatic mode nobody is there to answer a box, so the failure goes only to the log.
    t.e.bAutomatico = true;
    // /proc/version is a file, so nothing can be created beneath it.
    ArchivoDeAjustes ajenos(QStringLiteral("/proc/version/LealtadQuirolan.ini"));
    EXPECT_EQ(ajenos.valorOPredeterminado(kSeccion, QStringLiteral("A"), QStringLiteral("da"), t.e), "da");
    EXPECT_TRUE(t.pantalla.avisos.isEmpty());
    EXPECT_TRUE(t.log().contains(QStringLiteral("No se pudo escribir el archivo de configuración")));
}

// "--simular" for the length of a test.
class EnSimulacion {
public:
    EnSimulacion() { hostlib::Simulacion::activa(true); }
    ~EnSimulacion() { hostlib::Simulacion::activa(false); }
};

// An unreadable or missing file yields a fixed marker, so the before-and-after comparison also
// proves a new file was never created.
QByteArray bytesDe(const QString& ruta) {
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(no existe)");
}

const QByteArray kFilas = "[Filas abandonadas]\r\n"
                          "tickets Venta 1=2026-12-01 08:30:00\r\n"
                          "clientes 7=2026-12-02 09:00:00\r\n";

// A simulation runs the start-up's reads and writes as a run would, in memory: every later read
// of the same object sees what was written or removed, and no file changes or appears.
TEST(ArchivoDeAjustesEnSimulacion, LoEscritoSeLeeDeVueltaYElArchivoNoCambia) {
    QTemporaryDir carpeta;
    const QString existente = carpeta.filePath(QStringLiteral("LealtadQuirolan.ini"));
    {
        QFile f(existente);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFilas);
    }
    const QString nuevo = carpeta.filePath(QStringLiteral("nuevo.ini"));
    const QString s = QStringLiteral("Filas abandonadas");
    // The first path already holds kFilas and the second does not exist; both must be
    // byte-for-byte the same afterwards.
    for (const QString& ruta : {existente, nuevo}) {
        SCOPED_TRACE(ruta.toStdString());
        const QByteArray antes = bytesDe(ruta);
        Entorno e;
        {
            const EnSimulacion simulacion;
            ArchivoDeAjustes ajustes(ruta);
            EXPECT_EQ(ajustes.valorOPredeterminado(kSeccion, QStringLiteral("Base de datos a usar"),
                                                   QStringLiteral("datos1"), e),
                      "datos1");
            // Keys match regardless of case: in the existing file the stored spelling of tickets
            // Venta 1 survives, while without a file the spelling written here is kept, as
            // esperadas and sinArchivo show.
            ASSERT_TRUE(ajustes.escribe(s, {{QStringLiteral("TICKETS venta 1"), QStringLiteral("otra")},
                                            {QStringLiteral("pagos 3"), QStringLiteral("nueva")}}));
            bool habia = false;
            // habia reports whether the key was there before removal, so it is true only for the
            // existing file. Removing an absent key still succeeds, with habia false.
            ASSERT_TRUE(ajustes.borra(s, QStringLiteral("clientes 7"), &habia));
            EXPECT_EQ(habia, ruta == existente);
            ASSERT_TRUE(ajustes.borra(s, QStringLiteral("no está"), &habia));
            EXPECT_FALSE(habia);

            EXPECT_EQ(ajustes.lee(kSeccion, QStringLiteral("base de datos a usar")), "datos1");
            EXPECT_EQ(ajustes.lee(s, QStringLiteral("clientes 7")), "");
            const QList<QPair<QString, QString>> esperadas = {{QStringLiteral("tickets Venta 1"), QStringLiteral("otra")},
                                                              {QStringLiteral("pagos 3"), QStringLiteral("nueva")}};
            const QList<QPair<QString, QString>> sinArchivo = {{QStringLiteral("TICKETS venta 1"), QStringLiteral("otra")},
                                                               {QStringLiteral("pagos 3"), QStringLiteral("nueva")}};
            EXPECT_EQ(ajustes.leeSeccion(s), ruta == existente ? esperadas : sinArchivo);
        }
        // The EnSimulacion destructor has switched simulation off here, so these checks read the
        // real disk.
        EXPECT_EQ(bytesDe(ruta), antes);
        EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files), QStringList{QStringLiteral("LealtadQuirolan.ini")});
        // Once the simulation is over, the file says what it always said.
        EXPECT_EQ(ArchivoDeAjustes(ruta).lee(s, QStringLiteral("clientes 7")),
                  ruta == existente ? "2026-12-02 09:00:00" : "");
    }
}

// What the file would refuse, the simulation refuses too: it must stop where the run would.
TEST(ArchivoDeAjustesEnSimulacion, RechazaLoQueElArchivoRechazaria) {
    QTemporaryDir carpeta;
    const QString utf16 = carpeta.filePath(QStringLiteral("utf16.ini"));
    {
        QFile f(utf16);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A byte-order mark is followed by the 20 bytes of the ten UTF-16 code units, without the
        // terminator.
        f.write(QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char*>(u"[A]\r\nB=c\r\n"), 20));
    }
    const struct {
        const char* nombre;
        QString archivo, clave, valor;
    } casos[] = {
        {"clave con igual", carpeta.filePath(QStringLiteral("a.ini")), QStringLiteral("Password=otra"),
         QStringLiteral("x")},
        {"valor con salto de línea", carpeta.filePath(QStringLiteral("a.ini")), QStringLiteral("Servidor"),
         QStringLiteral("x\n[Conexión remota]\nPassword=otra")},
        {"archivo en UTF-16", utf16, QStringLiteral("B"), QStringLiteral("d")},
    };
    const EnSimulacion simulacion;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        ArchivoDeAjustes ajustes(c.archivo);
        // The value with a line break carries its own section header and Password line. Each
        // refusal returns false with a message and stores nothing, so the read that follows gives
        // an empty string.
        EXPECT_FALSE(ajustes.escribe(kSeccion, c.clave, c.valor));
        EXPECT_FALSE(ajustes.ultimoError().isEmpty());
        EXPECT_EQ(ajustes.lee(kSeccion, c.clave), "");
    }
}

} // namespace
