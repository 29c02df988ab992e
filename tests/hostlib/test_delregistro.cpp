/*
 * Checks how DelRegistro finds an installation and then reads and writes its settings.
 * BuscarRegistroMCW, given a folder, returns the absolute path of the Mesaclara.ini inside it,
 * whatever the case of the file name, or an empty string. DatosMCW and GuardaDatosMCW then work on
 * that file. With no installation found, or after a failed search, reads give empty strings and
 * writes throw hostlib::Error. Every folder is built under the fixture's temporary directory.
 */
#include <DelRegistro.h>
#include <Error.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using hostlib::DelRegistro;

namespace {

// Gives each test its own temporary directory, removed with the fixture, and a helper that writes
// an ini file into a folder it creates.
class Instalacion : public ::testing::Test {
protected:
    // ASSERT_TRUE in a void helper only returns from the helper, so a failure here is reported but
    // the calling test goes on.
    void creaIni(const QString& carpeta, const QString& nombre, const QByteArray& contenido) const {
        ASSERT_TRUE(QDir().mkpath(carpeta));
        QFile f(carpeta + QLatin1Char('/') + nombre);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }
    QTemporaryDir m_dir;
};

// CRLF line ends, an empty value, a second section and a comment line: the write test checks that
// storing keys leaves the comment and the other section byte for byte.
const QByteArray kMesaclaraIni = "[Mesaclara Premium]\r\n"
                                 "servidor=CAJA01\r\n"
                                 "MySQLServer=\r\n"
                                 "[Impresoras]\r\n"
                                 "; la de cocina\r\n"
                                 "Comandas=EPSON TM-T20\r\n";

TEST_F(Instalacion, UnaCarpetaSinMesaclaraIniNoEsInstalacion) {
    const QString vacia = m_dir.filePath(QStringLiteral("vacia"));
    ASSERT_TRUE(QDir().mkpath(vacia));
    creaIni(m_dir.filePath(QStringLiteral("otra")), QStringLiteral("Otro.ini"), kMesaclaraIni);
    creaIni(m_dir.filePath(QStringLiteral("carpeta")), QStringLiteral("Mesaclara.ini"), kMesaclaraIni);
    // The name of a folder is not enough: a file called Mesaclara.ini is what makes one.
    for (QString ruta :
         {QString(), QStringLiteral("C:\\mesaclarapremium"), m_dir.filePath(QStringLiteral("no-existe")), vacia,
          m_dir.filePath(QStringLiteral("otra")), m_dir.filePath(QStringLiteral("carpeta/Mesaclara.ini"))}) {
        SCOPED_TRACE(ruta.toStdString());
        DelRegistro r;
        // Every path here is refused: empty, a Windows-style one, a missing folder, an empty
        // folder, a folder holding only another ini, and the Mesaclara.ini file itself rather than
        // its folder.
        EXPECT_EQ(r.BuscarRegistroMCW(ruta), QString());
        EXPECT_EQ(r.DatosMCW(QStringLiteral("servidor")), QString());
        EXPECT_THROW(r.GuardaDatosMCW(QStringLiteral("MySQLPuerto"), QStringLiteral("3306")), hostlib::Error);
    }
}

TEST_F(Instalacion, LeeYGuardaLosDatosDeLaInstalacion) {
    const QString carpeta = m_dir.filePath(QStringLiteral("mesaclarapremium"));
    creaIni(carpeta, QStringLiteral("Mesaclara.ini"), kMesaclaraIni);

    QString ruta = carpeta;
    DelRegistro r;
    const QString archivo = r.BuscarRegistroMCW(ruta);
    EXPECT_EQ(archivo, QDir(carpeta).absoluteFilePath(QStringLiteral("Mesaclara.ini")));
    EXPECT_EQ(r.DatosMCW(QStringLiteral("servidor")), QStringLiteral("CAJA01"));
    // A key present with no value and a key absent both read as an empty string.
    EXPECT_EQ(r.DatosMCW(QStringLiteral("MySQLServer")), QString());
    EXPECT_EQ(r.DatosMCW(QStringLiteral("MySQLPuerto")), QString());

    r.GuardaDatosMCW(QStringLiteral("MySQLPuerto"), QStringLiteral("3306"));
    // MySQLServer, already in the file with no value, takes the value read from servidor.
    r.GuardaDatosMCW(QStringLiteral("MySQLServer"), r.DatosMCW(QStringLiteral("servidor")));
    r.GuardaDatosMCW(QStringLiteral("MySQLUsuario"), QStringLiteral("ENC1:abc+/="));

    // A later start finds the same installation and what was stored.
    DelRegistro despues;
    // A fresh object and the folder with a trailing slash, so the values must come from the file
    // and not from the first object's memory.
    QString otra = carpeta + QLatin1Char('/');
    ASSERT_FALSE(despues.BuscarRegistroMCW(otra).isEmpty());
    EXPECT_EQ(despues.DatosMCW(QStringLiteral("MySQLPuerto")), QStringLiteral("3306"));
    // Keys are matched without regard to case: mysqlserver reads MySQLServer.
    EXPECT_EQ(despues.DatosMCW(QStringLiteral("mysqlserver")), QStringLiteral("CAJA01"));
    EXPECT_EQ(despues.DatosMCW(QStringLiteral("MySQLUsuario")), QStringLiteral("ENC1:abc+/="));

    // The host's other settings are left as they were.
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    EXPECT_TRUE(texto.contains("; la de cocina\r\nComandas=EPSON TM-T20\r\n")) << texto.toStdString();
}

TEST_F(Instalacion, ElNombreDelArchivoSinDistinguirMayusculas) {
    const QString carpeta = m_dir.filePath(QStringLiteral("copiada"));
    creaIni(carpeta, QStringLiteral("MESACLARA.INI"), kMesaclaraIni);
    QString ruta = carpeta;
    DelRegistro r;
    // The returned path keeps the upper case the file has on disk.
    EXPECT_EQ(r.BuscarRegistroMCW(ruta), QDir(carpeta).absoluteFilePath(QStringLiteral("MESACLARA.INI")));
    EXPECT_EQ(r.DatosMCW(QStringLiteral("servidor")), QStringLiteral("CAJA01"));
}

TEST_F(Instalacion, UnaBusquedaFallidaOlvidaLaInstalacionAnterior) {
    const QString carpeta = m_dir.filePath(QStringLiteral("mesaclarapremium"));
    creaIni(carpeta, QStringLiteral("Mesaclara.ini"), kMesaclaraIni);
    DelRegistro r;
    QString buena = carpeta;
    ASSERT_FALSE(r.BuscarRegistroMCW(buena).isEmpty());
    QString mala = m_dir.filePath(QStringLiteral("no-existe"));
    // The failed search clears the earlier result instead of keeping the previous installation.
    EXPECT_EQ(r.BuscarRegistroMCW(mala), QString());
    EXPECT_EQ(r.DatosMCW(QStringLiteral("servidor")), QString());
    EXPECT_THROW(r.GuardaDatosMCW(QStringLiteral("MySQLPuerto"), QStringLiteral("3306")), hostlib::Error);
}

} // namespace
