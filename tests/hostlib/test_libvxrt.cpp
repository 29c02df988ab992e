#include <LibVXRT.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using hostlib::LibVXRT;

namespace {

unsigned modo(const QString& ruta) {
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

class IniEnDisco : public ::testing::Test {
protected:
    QString ruta(const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const { return m_dir.filePath(nombre); }
    void escribe(const QByteArray& bytes, const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const {
        QFile f(ruta(nombre));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytes(const QString& nombre = QStringLiteral("LealtadQuirolan.ini")) const {
        QFile f(ruta(nombre));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    LibVXRT m_ini;
};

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
    EXPECT_LT(texto.indexOf(QStringLiteral("Password=")), texto.indexOf(QStringLiteral("[Configuración]")));

    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "nuevo.quirolan.mx");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Password", ruta()), "Rk8TzpW2mNq5LbY");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Info. encriptada", ruta()), "N");
    EXPECT_EQ(m_ini.LeeIni("Configuración", "Base de datos a usar", ruta()), "datos1");
    EXPECT_EQ(m_ini.LeeIni("Sección nueva", "Clave con espacios", ruta()), "valor ñ");
}

TEST_F(IniEnDisco, LoQueFaltaSeLeeVacioYEscribeIniCreaElArchivo) {
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "");
    EXPECT_FALSE(QFile::exists(ruta()));

    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Puerto", "3306", ruta()));
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Usuario", "", ruta()));
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Puerto", ruta()), "3306");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Usuario", ruta()), "");
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", ruta()), "");
    EXPECT_EQ(m_ini.LeeIni("Otra sección", "Puerto", ruta()), "");
}

TEST_F(IniEnDisco, SeccionesYClavesSinDistinguirMayusculas) {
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
    EXPECT_EQ(texto.count(QStringLiteral("encriptada"), Qt::CaseInsensitive), 1);
}

TEST_F(IniEnDisco, CodificacionesYFinesDeLinea) {
    struct Caso {
        const char* nombre;
        QByteArray contenido;
    } casos[] = {
        {"windows-1252", "[Configuraci\xF3n]\r\nRuta de Mesaclara Premium=C:\\Se\xF1or\\Cocina \x80\r\n"},
        {"utf-8", "[Configuraci\xC3\xB3n]\nRuta de Mesaclara Premium=C:\\Se\xC3\xB1or\\Cocina \xE2\x82\xAC\n"},
        {"utf-8 con BOM y CR LF",
         "\xEF\xBB\xBF[Configuraci\xC3\xB3n]\r\nRuta de Mesaclara Premium=C:\\Se\xC3\xB1or\\Cocina \xE2\x82\xAC\r\n"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        escribe(c.contenido);
        EXPECT_EQ(m_ini.LeeIni("Configuración", "Ruta de Mesaclara Premium", ruta()), "C:\\Señor\\Cocina €");

        ASSERT_TRUE(m_ini.EscribeIni("Configuración", "Base de datos a usar", "datos1", ruta()));
        const QByteArray escrito = bytes();
        // Rewritten as UTF-8, keeping the line ends and the signature it had.
        EXPECT_TRUE(escrito.contains("Se\xC3\xB1or")) << escrito.toStdString();
        EXPECT_EQ(escrito.startsWith("\xEF\xBB\xBF"), c.contenido.startsWith("\xEF\xBB\xBF"));
        const bool crlf = c.contenido.contains("\r\n");
        EXPECT_EQ(escrito.count("\r\n"), crlf ? escrito.count('\n') : 0) << escrito.toStdString();
        EXPECT_EQ(m_ini.LeeIni("Configuración", "Ruta de Mesaclara Premium", ruta()), "C:\\Señor\\Cocina €");
        EXPECT_EQ(m_ini.LeeIni("Configuración", "Base de datos a usar", ruta()), "datos1");
    }
}

TEST_F(IniEnDisco, ElArchivoEscritoSoloLoLeeSuDueno) {
    escribe(kArchivoComentado);
    ASSERT_EQ(::chmod(QFile::encodeName(ruta()).constData(), 0644), 0);
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", "secreto", ruta()));
    EXPECT_EQ(modo(ruta()), 0600u);

    const QString nuevo = ruta(QStringLiteral("nuevo.ini"));
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Password", "secreto", nuevo));
    EXPECT_EQ(modo(nuevo), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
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
        EXPECT_FALSE(m_ini.EscribeIni(c.seccion, c.clave, c.valor, c.archivo));
        EXPECT_EQ(bytes(), kArchivoComentado);
    }
    EXPECT_FALSE(QFile::exists(m_dir.filePath("no")));
}

TEST_F(IniEnDisco, EnUnaCarpetaDeSoloLecturaDevuelveFalso) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes in read-only folders";
    const QString carpeta = m_dir.filePath(QStringLiteral("ro"));
    ASSERT_TRUE(QDir().mkpath(carpeta));
    const QString archivo = carpeta + QStringLiteral("/LealtadQuirolan.ini");
    ASSERT_TRUE(m_ini.EscribeIni("Conexión remota", "Servidor", "antes", archivo));
    ASSERT_TRUE(QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::ExeOwner));

    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Servidor", "después", archivo));
    EXPECT_FALSE(m_ini.EscribeIni("Conexión remota", "Servidor", "x", carpeta + QStringLiteral("/otro.ini")));
    EXPECT_EQ(m_ini.LeeIni("Conexión remota", "Servidor", archivo), "antes");
    EXPECT_EQ(QDir(carpeta).entryList(QDir::Files).size(), 1);
    QFile::setPermissions(carpeta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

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
