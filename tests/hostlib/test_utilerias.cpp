#include <Error.h>
#include <Utilerias.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using hostlib::Utilerias;

namespace {

TEST(CambXXX, ElValorQuedaDentroDelLiteral) {
    struct Caso {
        const char *plantilla, *valor, *esperado;
    } casos[] = {
        {"select * from clientes where Nombre='XXX'", "José Peña", "select * from clientes where Nombre='José Peña'"},
        {"Nombre='XXX'", "O'Brien", "Nombre='O\\'Brien'"},
        {"Nombre='XXX'", "x' or '1'='1", "Nombre='x\\' or \\'1\\'=\\'1'"},
        {"Ruta='XXX'", "C:\\mesaclarapremium\\", "Ruta='C:\\\\mesaclarapremium\\\\'"},
        {"Nombre=\"XXX\"", "El \"Güero\"", "Nombre=\"El \\\"Güero\\\"\""},
        {"Razon='XXX'", "uno\r\ndos\x1A", "Razon='uno\\r\\ndos\\Z'"},
        {"Tarjeta='XXX'", "", "Tarjeta=''"},
        // Every placeholder is completed; a value that itself reads "XXX" is not expanded again.
        {"a='XXX' or b='XXX'", "XXX'", "a='XXX\\'' or b='XXX\\''"},
        {"sin marcador", "O'Brien", "sin marcador"},
    };
    const Utilerias u;
    for (const auto& c : casos)
        EXPECT_EQ(u.CambXXX(QString::fromUtf8(c.plantilla), QString::fromUtf8(c.valor)), QString::fromUtf8(c.esperado))
            << c.plantilla << " <- " << c.valor;

    // NUL cannot travel in a C string literal of the table above.
    EXPECT_EQ(hostlib::escapaLiteral(QString(QChar(0)) + QStringLiteral("a")), QStringLiteral("\\0a"));
}

unsigned modo(const QString& ruta) {
    struct stat st {};
    return ::stat(QFile::encodeName(ruta).constData(), &st) == 0 ? st.st_mode & 0777u : 0u;
}

class Cifrado : public ::testing::Test {
protected:
    void SetUp() override { m_u.ponArchivoClave(m_dir.filePath(QStringLiteral("LealtadQuirolan.key"))); }
    QTemporaryDir m_dir;
    Utilerias m_u;
};

TEST_F(Cifrado, IdaYVuelta) {
    for (const QString& texto : {QString(), QStringLiteral("Rk8TzpW2mNq5LbY"), QStringLiteral("José Peña O'Brien ñ €"),
                                 QStringLiteral("quirolan.example.mx"), QString(300, QLatin1Char('x'))}) {
        const QString cifrado = m_u.Encripta(texto);
        EXPECT_TRUE(cifrado.startsWith(QStringLiteral("ENC1:"))) << cifrado.toStdString();
        if (!texto.isEmpty()) {
            EXPECT_FALSE(cifrado.contains(texto));
        }
        EXPECT_EQ(m_u.DesEncripta(cifrado), texto);
        // A fresh nonce each time: the same text never gives the same stored form.
        EXPECT_NE(m_u.Encripta(texto), cifrado);
        // Another object on the same key file reads it too (a later start of the program).
        Utilerias otro;
        otro.ponArchivoClave(m_u.archivoClave());
        EXPECT_EQ(otro.DesEncripta(cifrado), texto);
    }
}

TEST_F(Cifrado, ElTextoEnClaroPasaSinCambios) {
    for (const char* texto : {"", "quirolan.example.mx", "3306", "ENC1", "enc1:abc", "Contraseña vacía"})
        EXPECT_EQ(m_u.DesEncripta(QString::fromUtf8(texto)), QString::fromUtf8(texto));
    // Nothing was deciphered, so no key was needed.
    EXPECT_FALSE(QFile::exists(m_u.archivoClave()));
}

TEST_F(Cifrado, UnValorAlteradoOAjenoEsUnErrorQueDiceQueHacer) {
    const QString secreto = QStringLiteral("Rk8TzpW2mNq5LbY");
    const QString bueno = m_u.Encripta(secreto);

    QString alterado = bueno;
    const qsizetype i = alterado.size() - 5;
    alterado[i] = alterado[i] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');

    Utilerias ajeno;
    ajeno.ponArchivoClave(m_dir.filePath(QStringLiteral("otra.key")));
    const QString deOtraClave = ajeno.Encripta(secreto);

    for (const QString& guardado : {alterado, deOtraClave, QStringLiteral("ENC1:"), QStringLiteral("ENC1:AAAA"),
                                    QStringLiteral("ENC1:no es base64!"), bueno.left(bueno.size() - 4)}) {
        SCOPED_TRACE(guardado.toStdString());
        try {
            m_u.DesEncripta(guardado);
            ADD_FAILURE() << "deciphered";
        } catch (const hostlib::Error& e) {
            EXPECT_TRUE(e.mensaje().contains(guardado.left(10))) << e.what();
            EXPECT_TRUE(e.mensaje().contains(m_u.archivoClave())) << e.what();
            EXPECT_FALSE(e.mensaje().contains(secreto)) << e.what();
        }
    }
}

TEST_F(Cifrado, ArchivoDeClave) {
    const QString ruta = m_u.archivoClave();
    EXPECT_FALSE(QFile::exists(ruta));
    const QString cifrado = m_u.Encripta(QStringLiteral("root"));
    ASSERT_TRUE(QFile::exists(ruta));
    EXPECT_EQ(modo(ruta), 0600u);
    EXPECT_EQ(QFileInfo(ruta).size(), 32);
    // Only the key is left in the folder: the temporary file it was written through is gone.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("LealtadQuirolan.key")});

    // A damaged key is reported and left alone: replacing it would lose every stored value.
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("corta");
    f.close();
    EXPECT_THROW(m_u.DesEncripta(cifrado), hostlib::Error);
    EXPECT_THROW(m_u.Encripta(QStringLiteral("root")), hostlib::Error);
    EXPECT_EQ(QFileInfo(ruta).size(), 5);
}

TEST_F(Cifrado, DescifrarSinClaveNoCreaUnaNueva) {
    const QString cifrado = m_u.Encripta(QStringLiteral("root"));
    ASSERT_TRUE(QFile::remove(m_u.archivoClave()));
    // A new key could never decipher it; made here, it would only make the loss look like damage.
    try {
        m_u.DesEncripta(cifrado);
        ADD_FAILURE() << "deciphered";
    } catch (const hostlib::Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("no existe el archivo de clave"))) << e.what();
    }
    EXPECT_FALSE(QFile::exists(m_u.archivoClave()));
}

TEST_F(Cifrado, SinCarpetaParaLaClaveEsUnError) {
    m_u.ponArchivoClave(m_dir.filePath(QStringLiteral("no/hay/LealtadQuirolan.key")));
    EXPECT_THROW(m_u.Encripta(QStringLiteral("root")), hostlib::Error);
}

} // namespace
