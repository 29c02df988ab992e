// The window's line about the synchronisation (offscreen): shown at start when the record of runs
// says it is late or failing, gone when all is well or nothing ran yet; a click opens the log.
#include "ProgramaDePrueba.h"
#include "VentanasDePrueba.h"

#include <CorridasDePrueba.h>

#include <DeArchivos.h>
#include <frmPrincipal.h>
#include <modComun.h>

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One run written to the record before the window loads: its age in hours before now, the state
// code handed to corridaDePrueba (0 in the complete runs, 1 in the failing ones), and a row count
// that defaults to 0.
struct Paso {
    double horas;
    int estado;
    qint64 filas = 0;
};

// Each case gets its own program folder and record, then loads a real window and checks lblEstado.
// The expected text only has to start the label, so wording after it may change without breaking
// the case.
TEST(EstadoEnVentana, LaVentanaDiceEnUnaLineaSiLaSincronizacionSeAtrasaYUnClicAbreLaBitacora) {
    BasesDePrueba bases;
    const QDateTime ahora = QDateTime::currentDateTimeUtc();
    const struct {
        const char* nombre;
        std::vector<Paso> pasos;
        bool carpetaEnLugarDelRegistro;
        const char* linea; // empty: no line
    } casos[] = {
        {"sin registro: nada ha fallado aún", {}, false, ""},
        {"completa anoche", {{30, 0}, {6, 0}}, false, ""},
        {"cinco días y filas", {{125, 4, 3}}, false, "Última sincronización completa hace 5 días; 3 filas esperan"},
        {"fallidas", {{30, 0}, {20, 1}, {6, 1}}, false, "2 corridas fallidas seguidas"},
        {"registro ilegible", {}, true, "No se puede leer el registro de corridas"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new folder for each case keeps runs written by an earlier case out of this one's
        // record.
        CarpetaDePrograma programa(bases);
        const QString ruta = programa.archivo(RegistroDeCorridas::kNombre);
        for (const Paso& p : c.pasos) {
            QString error;
            // Each step is appended through a fresh RegistroDeCorridas on the same path, in the
            // listed order, so the oldest run goes in first.
            ASSERT_TRUE(RegistroDeCorridas(ruta).agrega(corridaDePrueba(ahora, p.horas, p.estado, p.filas), &error));
        }
        if (c.carpetaEnLugarDelRegistro) {
            // A directory where the record file should be makes it unreadable, which must show a
            // line rather than hide it as an empty record does.
            ASSERT_TRUE(QDir().mkpath(ruta));
        }
        QStringList abiertos;
        hostlib::DeArchivos::ponAbridor([&abiertos](const QString& r) { abiertos.append(r); });

        modComun comun(programa.ruta());
        frmPrincipal v(comun, QString());
        ASSERT_TRUE(v.Form_Load());
        v.show();
        auto* linea = v.findChild<QLabel*>(QStringLiteral("lblEstado"));
        ASSERT_NE(linea, nullptr);
        if (QString::fromUtf8(c.linea).isEmpty()) {
            EXPECT_TRUE(linea->isHidden()) << linea->text().toStdString();
        } else {
            EXPECT_TRUE(linea->isVisible());
            EXPECT_TRUE(linea->text().startsWith(QString::fromUtf8(c.linea))) << linea->text().toStdString();
            // The line must stay a single line even when it also counts rows.
            EXPECT_FALSE(linea->text().contains(u'\n'));
            QTest::mouseClick(linea, Qt::LeftButton);
            // Exactly one open, of the log, for one click.
            EXPECT_EQ(abiertos, QStringList{programa.rutaLog()});
        }
        // A job's progress takes its place.
        v.muestraProgreso(true);
        // While progress is shown the status line is hidden. Progress is then turned off so the
        // next case starts from a window that is not busy.
        EXPECT_TRUE(linea->isHidden());
        v.muestraProgreso(false);
        hostlib::DeArchivos::ponAbridor([](const QString&) {});
    }
}

} // namespace

int main(int argc, char** argv) {
    return ejecutaPruebasConVentanas(argc, argv);
}
