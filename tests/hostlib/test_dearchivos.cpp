/*
 * Checks two calls of DeArchivos. HayArchivo answers true for an existing file and false for a
 * folder, a missing path or an empty string. AbreDocumento hands its path, with spaces, a
 * semicolon and quotes, unchanged to the opener set through the static ponAbridor.
 */
#include <DeArchivos.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

using hostlib::DeArchivos;

namespace {

TEST(DeArchivos, HayArchivoSoloParaArchivos) {
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("DiferenciasEnSaldos.txt"));
    QFile f(archivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("carpeta"))));

    const DeArchivos d;
    EXPECT_TRUE(d.HayArchivo(archivo));
    EXPECT_FALSE(d.HayArchivo(dir.filePath(QStringLiteral("carpeta"))));
    EXPECT_FALSE(d.HayArchivo(dir.filePath(QStringLiteral("no-existe.txt"))));
    EXPECT_FALSE(d.HayArchivo(QString()));
}

TEST(DeArchivos, AbreDocumentoPasaLaRutaAlAbridor) {
    QStringList abiertos;
    DeArchivos::ponAbridor([&](const QString& ruta) { abiertos << ruta; });
    const QString ruta = QStringLiteral("/tmp/con espacios; y 'comillas'/LealtadQuirolan.ini");
    DeArchivos().AbreDocumento(ruta, 0, 1);
    // The opener is cleared before the check, so it does not outlive this test.
    DeArchivos::ponAbridor({});
    EXPECT_EQ(abiertos, QStringList{ruta});
}

} // namespace
