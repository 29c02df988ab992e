// The temporary copies that a killed rewrite leaves beside the settings file: which ones a start-up
// may remove (ours, old, regular files) and which it must leave alone.
#include <ArchivoSeguro.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <unistd.h>

using hostlib::ArchivoSeguro;

namespace {

constexpr int kEdad = 300;

void creaConEdad(const QString& ruta, int segundos, const QByteArray& datos = "copia") {
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << ruta.toStdString();
    f.write(datos);
    f.flush(); // a write still buffered would land after the time is set, and move it
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-segundos), QFileDevice::FileModificationTime));
}

TEST(TemporalesSobrantes, SeQuitanSoloLasCopiasPropiasViejasYNuncaAtravesDeUnEnlace) {
    QTemporaryDir carpeta, fuera;
    const QString ini = carpeta.filePath(QStringLiteral("LealtadQuirolan.ini"));
    creaConEdad(ini, 3600, "[Configuración]\n");

    // A leftover named exactly as the rewrite names it: mkstemp on the same template.
    QByteArray plantilla = QFile::encodeName(ini) + ".XXXXXX";
    const int fd = ::mkstemp(plantilla.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString deMkstemp = QFile::decodeName(plantilla);
    creaConEdad(deMkstemp, 3600);

    const QString ajeno = fuera.filePath(QStringLiteral("ajeno"));
    creaConEdad(ajeno, 3600, "no se toca");

    const struct {
        const char* nombre; // in the program folder
        int segundos;       // its age
        bool enlace;        // a link to a file outside, old itself
        bool quitado;
    } casos[] = {
        {"LealtadQuirolan.ini.Ab3xY9", 3600, false, true},
        {"LealtadQuirolan.ini.zzzzzz", kEdad + 60, false, true},
        {"LealtadQuirolan.ini.Ab3xY8", 10, false, false},    // may be a rewrite under way
        {"LealtadQuirolan.ini.Q1w2E3", 3600, true, false},   // a link is never ours
        {"LealtadQuirolan.ini.bak", 3600, false, false},     // a person's copy
        {"LealtadQuirolan.ini.Ab3xY9Z", 3600, false, false}, // seven characters: not mkstemp's
        {"LealtadQuirolan.ini.Ab3-Y9", 3600, false, false},
        {"LealtadQuirolan.ini.ejemplo", 3600, false, false},
        {"Otro.ini.Ab3xY9", 3600, false, false},
    };
    for (const auto& caso : casos) {
        const QString ruta = carpeta.filePath(QString::fromUtf8(caso.nombre));
        if (caso.enlace)
            ASSERT_TRUE(QFile::link(ajeno, ruta));
        else
            creaConEdad(ruta, caso.segundos);
    }

    QStringList fallas;
    QStringList quitados = ArchivoSeguro::quitaTemporalesViejos(ini, kEdad, &fallas);
    EXPECT_TRUE(fallas.isEmpty()) << fallas.join(u'\n').toStdString();
    EXPECT_TRUE(quitados.removeAll(deMkstemp) == 1) << "mkstemp's own name was not recognised";
    EXPECT_FALSE(QFile::exists(deMkstemp));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const QString ruta = carpeta.filePath(QString::fromUtf8(caso.nombre));
        EXPECT_EQ(quitados.contains(ruta), caso.quitado);
        EXPECT_EQ(QFileInfo(ruta).exists() || QFileInfo(ruta).isSymLink(), !caso.quitado);
    }
    EXPECT_TRUE(QFile::exists(ini));
    QFile f(ajeno);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("no se toca"));
}

} // namespace
