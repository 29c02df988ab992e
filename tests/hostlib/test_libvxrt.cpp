/*
 * Tests LibVXRT against real files in a temporary folder: reading and writing ini keys, keeping
 * every other byte of the file, refusing writes it cannot make whole, and the leading-number parse
 * of vxVal. The IniEnDisco fixture gives each test its own folder and a default path; escribe and
 * bytes put and take raw bytes, so expectations compare whole files byte for byte instead of going
 * back through LibVXRT. One LibVXRT object serves a whole test, and ultimoError is read right
 * after the failed call it explains. Simulacion is a process-wide switch, so its test turns it off
 * again before checking the files.
 */
#include <LibVXRT.h>
#include <Simulacion.h>

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <SinSaltarPermisos.h>

#include <sys/stat.h>
#include <unistd.h>

using hostlib::LibVXRT;

namespace {

// Permission bits of the file at ruta, masked to the nine rwx bits, or 0 when stat fails, so a
// missing file never matches 0600 or 0644.
unsigned modo(const QString& ruta) {
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

class IniEnDisco : public ::testing::Test {
protected:
    // Path of nombre inside the test's own temporary folder; the default is the name every test
    // uses for its main file.
    QString ruta(const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const { return m_dir.filePath(nombre); }
    void escribe(const QByteArray& bytes, const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const {
        QFile f(ruta(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing or unreadable file gives an empty array, the same as an empty file.
    QByteArray bytes(const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const {
        QFile f(ruta(nombre));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Deleted with its contents when the fixture ends, so no test sees another's files.
    QTemporaryDir m_dir;
    LibVXRT m_ini;
};

// Comments with both ';' and '#', blank lines, and keys with spaces or dots: the baseline whose
// untouched lines each edit must keep byte for byte.
const QByteArray kArchivoComentado = "; LealtadQuirolan: conexión a la plataforma\n"
                                     "; no compartir este archivo\n"
                                     "\n"
                                     "[Conexión remota]\n"
                                     "; servidor de Quirolan\n"
                                     "Servidor=viejo.quirolan.mx\n"
                                     "Base de datos=zezozovirer\n"
                                     "Info. encriptada=N\n"
                                     "\n"
                                     "[Configuración]\n"
                                     "# ruta del punto de venta\n"
                                     "Ruta de Mesaclara Premium=C:\\mesaclarapremium\n"
                                     "Base de datos a usar=datos1\n"
                                     "; comentario al final\n";

TEST_F(IniEnDisco, UnaEdicionConservaLasDemasLineasYComentarios) {
    escribe(kArchivoComentado);
    // One existing key changed, one new key added to that section and one new section created: the
    // three paths a write can take.
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Servidor", "nuevo.quirolan.mx", ruta()));
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", "Rk8TzpW2mNq5LbY", ruta()));
    ASSERT_TRUE(m_ini.EscribeIni("Sección nueva", "Clave con espacios", "valor ñ", ruta()));

    const QString texto = QString::fromUtf8(bytes());
    for (const char* linea :
         {"; LealtadQuirolan: conexión a la plataforma", "; no compartir este archivo", "; servidor de Quirolan",
          "Base de datos=zezozovirer", "# ruta del punto de venta", "Ruta de Mesaclara Premium=C:\\mesaclarapremium",
          "; comentario al final", "[Configuración]"})
        EXPECT_TRUE(texto.contains(QString::fromUtf8(linea))) << linea << "\n" << texto.toStdString();
    EXPECT_FALSE(texto.contains(QStringLiteral("viejo.quirolan.mx")));
    // The comment stays with the key it describes, and the new key lands in its own section.
    EXPECT_LT(texto.indexOf(QStringLiteral("; servidor de Quirolan")), texto.indexOf(QStringLiteral("Servidor=")));
    // The new Password line comes before the next section's header, so it was added inside its own
    // section, not at the end of the file.
    EXPECT_LT(texto.indexOf(QStringLiteral("Password=")), texto.indexOf(QStringLiteral("[Configuración]")));

    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "nuevo.quirolan.mx");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Password", ruta()), "Rk8TzpW2mNq5LbY");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Info. encriptada", ruta()), "N");
    EXPECT_EQ(m_ini.LeeIni("Configuración", "Base de datos a usar", ruta()), "datos1");
    EXPECT_EQ(m_ini.LeeIni("Sección nueva", "Clave con espacios", ruta()), "valor ñ");
}

TEST_F(IniEnDisco, LoQueFaltaSeLeeVacioYEscribeIniCreaElArchivo) {
    // Reading a missing file gives an empty text and does not create the file.
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "");
    EXPECT_FALSE(QFile::exists(ruta()));

    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Puerto", "3306", ruta()));
    // An empty value is still written, and it reads back as empty, the same text a missing key
    // gives.
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Usuario", "", ruta()));
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Puerto", ruta()), "3306");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Usuario", ruta()), "");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "");
    EXPECT_EQ(m_ini.LeeIni("Otra sección", "Puerto", ruta()), "");
}

TEST_F(IniEnDisco, SeccionesYClavesSinDistinguirMayusculas) {
    // Puerto appears twice, and the last key has blanks around '=' and at the end; the cases below
    // show those blanks are dropped on reading.
    escribe("[Conexión remota]\n"
            "Info. encriptada=S\n"
            "Puerto=3307\n"
            "Puerto=9999\n"
            "Base de datos = con espacios  \n");
    struct Caso {
        const char *seccion, *clave, *esperado;
    } casos[] = {
        {"Conexión remota", "Info. encriptada", "S"},
        {"CONEXIÓN REMOTA", "INFO. ENCRIPTADA", "S"},
        {"conexión remota", "info. encriptada", "S"},
        {"Conexion remota", "Info. encriptada", ""}, // an accent is not optional
        {"Conexión remota", "Puerto", "3307"},       // with the key twice, the first counts, as on Windows
        {"Conexión remota", "base de datos", "con espacios"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(m_ini.LeeIni(QString::fromUtf8(c.seccion), QString::fromUtf8(c.clave), ruta()),
                  QString::fromUtf8(c.esperado))
            << c.seccion << " / " << c.clave;

    // Writing through another case changes the existing key and keeps its spelling.
    ASSERT_TRUE(m_ini.EscribeIni("CONEXIÓN REMOTA", "info. ENCRIPTADA", "N", ruta()));
    const QString texto = QString::fromUtf8(bytes());
    EXPECT_TRUE(texto.contains(QStringLiteral("[Conexión remota]"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Info. encriptada=N"))) << texto.toStdString();
    // A single occurrence means the write through other case changed the line in place instead of
    // adding a second key.
    EXPECT_EQ(texto.count(QStringLiteral("encriptada"), Qt::CaseInsensitive), 1);
}

// Other programs read the same file (the host's, or a person's editor): only the line of the key
// changes, in the file's own encoding and line ends.
TEST_F(IniEnDisco, SoloCambiaLaLineaDeLaClaveEnLaCodificacionYLosFinesDeLineaDelArchivo) {
    struct Caso {
        const char* nombre;
        QByteArray contenido;
        QByteArray agregada; // the line the write adds after the section's last key
    } casos[] = {
        {"windows-1252 con CR LF", "[Configuraci\xF3n]\r\nRuta de Mesaclara Premium=C:\\Se\xF1or\\Cocina \x80\r\n",
         "Base de datos a usar=a\xF1o \x80\r\n"},
        {"utf-8", "[Configuraci\xC3\xB3n]\nRuta de Mesaclara Premium=C:\\Se\xC3\xB1or\\Cocina \xE2\x82\xAC\n",
         "Base de datos a usar=a\xC3\xB1o \xE2\x82\xAC\n"},
        {"utf-8 con BOM y CR LF",
         "\xEF\xBB\xBF[Configuraci\xC3\xB3n]\r\nRuta de Mesaclara Premium=C:\\Se\xC3\xB1or\\Cocina \xE2\x82\xAC\r\n",
         "Base de datos a usar=a\xC3\xB1o \xE2\x82\xAC\r\n"},
    };
    // Each case holds the same keys in one encoding and line ending, named by nombre; reading must
    // decode each to the same text.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribe(c.contenido);
        EXPECT_EQ(m_ini.LeeIni("Configuración", "Ruta de Mesaclara Premium", ruta()), "C:\\Señor\\Cocina €");

        ASSERT_TRUE(m_ini.EscribeIni("Configuración", "Base de datos a usar", "año €", ruta()));
        // The first write appends the new key after the section's last key, in the file's encoding
        // and with its line end.
        EXPECT_EQ(bytes(), c.contenido + c.agregada);
        // The second write reaches an existing key through other case, so only that value's bytes
        // change and the appended line stays.
        ASSERT_TRUE(m_ini.EscribeIni("CONFIGURACIÓN", "ruta de mesaclara premium", "D:\\Señor", ruta()));
        QByteArray esperado = c.contenido + c.agregada;
        // viejo is the old value in the case's own encoding, so replacing it gives an expected
        // file that differs only in that value.
        const QByteArray viejo = c.contenido.contains("\xE2\x82\xAC") ? "C:\\Se\xC3\xB1or\\Cocina \xE2\x82\xAC"
                                                                       : "C:\\Se\xF1or\\Cocina \x80";
        esperado.replace(viejo, c.contenido.contains("\xE2\x82\xAC") ? "D:\\Se\xC3\xB1or" : "D:\\Se\xF1or");
        EXPECT_EQ(bytes(), esperado);
        EXPECT_EQ(m_ini.LeeIni("Configuración", "Base de datos a usar", ruta()), "año €");
    }
}

TEST_F(IniEnDisco, UnArchivoConLineasEnDosCodificacionesConservaSusSecciones) {
    // Rewritten as UTF-8 once, then one line added by an editor that writes Windows-1252.
    const QByteArray contenido = "[Conexi\xC3\xB3n remota]\n"
                                 "Servidor=srv\n"
                                 "[Configuraci\xC3\xB3n]\n"
                                 "Ruta de Mesaclara Premium=C:\\mesaclarapremium\n"
                                 "Sucursal=Pe\xF1\x61sco\n";
    escribe(contenido);
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "srv");
    EXPECT_EQ(m_ini.LeeIni("Configuración", "Ruta de Mesaclara Premium", ruta()), "C:\\mesaclarapremium");
    // The one line in the other encoding still reads as text beside the UTF-8 lines.
    EXPECT_EQ(m_ini.LeeIni("Configuración", "Sucursal", ruta()), "Peñasco");

    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Servidor", "otro", ruta()));
    QByteArray esperado = contenido;
    esperado.replace("Servidor=srv", "Servidor=otro");
    // Changing another key leaves every other byte, that odd line included, as it was.
    EXPECT_EQ(bytes(), esperado);
}

TEST_F(IniEnDisco, LosBlancosYLasComillasDeUnValorSeConservan) {
    escribe(kArchivoComentado);
    // Leading and trailing blanks, a lone tab, quotes at the ends or in the middle, and an empty
    // value: each must read back exactly as written.
    for (const char* valor : {" clave con blancos ", "  ", "\t", "al final ", " al principio", "\"entre comillas\"",
                              "\"", "\"\"", "a \"b\" c", "", "sin blancos"}) {
        SCOPED_TRACE(valor);
        ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", valor, ruta()));
        EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Password", ruta()), QString::fromUtf8(valor));
    }
}

TEST_F(IniEnDisco, VariasClavesEnUnaSolaEscritura) {
    escribe(kArchivoComentado);
    ASSERT_TRUE(m_ini.EscribeClavesIni(
        "Conexión remota", {{"Servidor", "nuevo"}, {"Puerto", "3307"}, {"Info. encriptada", "S"}}, ruta()));
    QByteArray esperado = kArchivoComentado;
    esperado.replace("Servidor=viejo.quirolan.mx", "Servidor=nuevo");
    // Existing keys change in place, and the missing Puerto goes after the section's last key,
    // Info. encriptada, all in one write.
    esperado.replace("Info. encriptada=N\n", "Info. encriptada=S\nPuerto=3307\n");
    EXPECT_EQ(bytes(), esperado);
}

TEST_F(IniEnDisco, UnArchivoNuevoEsDeSuDuenoYUnoExistenteConservaSuModo) {
    escribe(kArchivoComentado);
    ASSERT_EQ(::chmod(QFile::encodeName(ruta()).constData(), 0644), 0);
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", "secreto", ruta()));
    // The write keeps the existing file's 0644 instead of narrowing it.
    EXPECT_EQ(modo(ruta()), 0644u);

    const QString nuevo = ruta(QStringLiteral("nuevo.ini"));
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", "secreto", nuevo));
    // A file the write creates gets 0600: read and write for its owner only.
    EXPECT_EQ(modo(nuevo), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(IniEnDisco, NoEscribeATravesDeUnEnlaceNiEnUnArchivoQueNoEntiende) {
    escribe(kArchivoComentado, QStringLiteral("ajeno.ini"));
    ASSERT_EQ(::chmod(QFile::encodeName(ruta(QStringLiteral("ajeno.ini"))).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(ruta(QStringLiteral("ajeno.ini")), ruta()));
    // ruta() is now a symbolic link to ajeno.ini; the write must fail and say so, and the target
    // keeps both its bytes and its 0644.
    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Password", "x", ruta()));
    EXPECT_TRUE(m_ini.ultimoError().contains("enlace simbólico")) << m_ini.ultimoError().toStdString();
    EXPECT_EQ(bytes(QStringLiteral("ajeno.ini")), kArchivoComentado);
    EXPECT_EQ(modo(ruta(QStringLiteral("ajeno.ini"))), 0644u);
    ASSERT_TRUE(QFile::remove(ruta()));

    // Windows also writes UTF-16: not read as nonsense, and never written back.
    const QByteArray utf16 = QByteArray("\xFF\xFE") +
                             QByteArray(reinterpret_cast<const char*>(u"[Conexión remota]\r\nServidor=a\r\n"), 62);
    escribe(utf16);
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "");
    // problemaDe is non-empty for this UTF-16 file and empty for a plain file and for one that
    // does not exist.
    EXPECT_FALSE(m_ini.problemaDe(ruta()).isEmpty());
    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Servidor", "b", ruta()));
    EXPECT_EQ(bytes(), utf16);
    EXPECT_TRUE(m_ini.problemaDe(ruta(QStringLiteral("ajeno.ini"))).isEmpty());
    EXPECT_TRUE(m_ini.problemaDe(ruta(QStringLiteral("no-existe.ini"))).isEmpty());
}

TEST_F(IniEnDisco, LoQueNoSePuedeEscribirDevuelveFalsoYNoCambiaNada) {
    escribe(kArchivoComentado);
    struct Caso {
        const char* nombre;
        QString seccion, clave, valor, archivo;
    } casos[] = {
        {"carpeta inexistente", "Conexión remota", "Servidor", "x", m_dir.filePath("no/hay/LealtadQuirolan.ini")},
        {"la ruta es una carpeta", "Conexión remota", "Servidor", "x", m_dir.path()},
        // A line break would smuggle another key (here a password) into the file.
        {"valor con salto de línea", "Conexión remota", "Servidor", "x\n[Conexión remota]\nPassword=otra", ruta()},
        {"valor con retorno", "Conexión remota", "Servidor", "x\rPassword=otra", ruta()},
        {"clave con igual", "Conexión remota", "Password=otra", "x", ruta()},
        {"clave vacía", "Conexión remota", "", "x", ruta()},
        {"sección con corchete", "Conexión remota]\nPassword=otra", "Servidor", "x", ruta()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Every case fails without touching the main file: a missing folder, a folder as the path,
        // a value with a line break or a carriage return, a key with '=' or none at all, and a
        // section with ']'.
        EXPECT_FALSE(m_ini.EscribeIni(c.seccion, c.clave, c.valor, c.archivo));
        EXPECT_EQ(bytes(), kArchivoComentado);
    }
    // The failed write into no/hay did not create the missing folders.
    EXPECT_FALSE(QFile::exists(m_dir.filePath("no")));
}

TEST_F(IniEnDisco, EnUnaCarpetaDeSoloLecturaDevuelveFalso) {
    const SinSaltarPermisos comoOtraCuenta;
    // Skips when the process bypasses folder permissions and SinSaltarPermisos could not stop
    // that.
    if (!comoOtraCuenta.respetaPermisos())
        GTEST_SKIP() << "root writes in read-only folders, and could not give that up here";
    const QString carpeta = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QString archivo = carpeta + QStringLiteral("/LealtadQuirolan.ini");
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Servidor", "antes", archivo));
    // The owner may still read and enter the folder, but not create, rename or delete in it.
    ASSERT_TRUE(QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner));

    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Servidor", "después", archivo));
    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Servidor", "x", carpeta + QStringLiteral("/otro.ini")));
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", archivo), "antes");
    // Still one file: the failed writes left no temporary behind.
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
    // Gives write permission back so the temporary folder can be removed.
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The last guard of "--simular": a caller that forgot to keep its settings in memory still
// changes no file, and is told so.
TEST_F(IniEnDisco, EnUnaSimulacionNingunaEscrituraCambiaElArchivo) {
    escribe(kArchivoComentado);
    const QString nuevo = ruta(QStringLiteral("nuevo.ini"));
    const struct {
        const char* nombre;
        std::function<bool()> escritura;
    } casos[] = {
        {"EscribeIni", [&] { return m_ini.EscribeIni("Conexión remota", "Servidor", "otro", ruta()); }},
        {"EscribeClavesIni",
         [&] { return m_ini.EscribeClavesIni("Conexión remota", {{"Servidor", "otro"}, {"Puerto", "1"}}, ruta()); }},
        {"BorraClaveIni", [&] { return m_ini.BorraClaveIni("Conexión remota", "Servidor", ruta()); }},
        {"EscribeIni en un archivo nuevo", [&] { return m_ini.EscribeIni("Conexión remota", "Servidor", "x", nuevo); }},
    };
    // Simulacion is global; it is switched off before the file checks so later tests write
    // normally.
    hostlib::Simulacion::activa(true);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Every kind of write returns false and names the simulation in ultimoError.
        EXPECT_FALSE(c.escritura());
        EXPECT_TRUE(m_ini.ultimoError().contains(QStringLiteral("simulación"))) << m_ini.ultimoError().toStdString();
    }
    hostlib::Simulacion::activa(false);
    EXPECT_EQ(bytes(), kArchivoComentado);
    EXPECT_FALSE(QFile::exists(nuevo));
}

// vxVal takes the number at the start of the text: leading blanks are skipped, then an optional
// sign, digits and a decimal point. An exponent ('1e3'), a comma or any other character ends it,
// and text with no digits there gives 0.
TEST(VxVal, NumeroInicialDelTexto) {
    struct Caso {
        const char* texto;
        double esperado;
    } casos[] = {
        {"3306", 3306}, {"12.5abc", 12.5}, {"abc", 0},      {"", 0},         {" -5", -5}, {"\t+7", 7},
        {"1e3", 1},     {"1,5", 1},        {".5", 0.5},     {"-.25", -0.25}, {"7.", 7},   {"-", 0},
        {" . ", 0},     {"0042", 42},      {"3306 ", 3306}, {"x3306", 0},
    };
    const LibVXRT lib;
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(lib.vxVal(QString::fromUtf8(c.texto)), c.esperado) << '"' << c.texto << '"';
}

} // namespace
