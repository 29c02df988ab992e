// The verdict of "--estado" from sequences of runs as the program records them: complete, failing,
// skipping rows, refused because another run was going on, lines cut short by a kill, no record.
#include <CorridasDePrueba.h>
#include <SinSaltarPermisos.h>

#include <EstadoDeLaSincronizacion.h>
#include <LibVXRT.h>
#include <RegistroDeCorridas.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

using Nivel = EstadoDeLaSincronizacion::Nivel;

const QDateTime kAhora(QDate(2026, 12, 13), QTime(9, 0), Qt::UTC);

// One step of a record: a run `horas` before now, or bytes written as they are.
struct Paso {
    double horas = 0;
    int estado = 0;
    qint64 filas = 0;
    const char* motivo = "";
    const char* crudo = nullptr;
    // A run of the window: status 0 whatever its jobs did; the sales job ended so.
    const char* ventas = nullptr;
};

class EstadoTest : public ::testing::Test {
protected:
    QTemporaryDir carpeta;
    QString ruta() const { return carpeta.filePath(RegistroDeCorridas::kNombre); }

    void escribe(const std::vector<Paso>& pasos) {
        const RegistroDeCorridas registro(ruta());
        for (const Paso& p : pasos) {
            if (p.crudo) {
                QFile f(ruta());
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write(p.crudo);
                continue;
            }
            CorridaDelRegistro c = corridaDePrueba(kAhora, p.horas, p.estado, p.filas, QString::fromUtf8(p.motivo));
            if (p.ventas) {
                c.modo = QStringLiteral("con ventana");
                c.interruptores = QStringLiteral("ninguno");
                c.trabajos = {c.trabajos[1]};
                c.trabajos[0].resultado = QString::fromUtf8(p.ventas);
                c.trabajos[0].motivo = QStringLiteral("Grabar ventas: no se abrió la base de datos remota: ...");
            }
            QString error;
            ASSERT_TRUE(registro.agrega(c, &error)) << error.toStdString();
        }
    }
    EstadoDeLaSincronizacion evalua(const UmbralesDeEstado& u = {}) const {
        return EstadoDeLaSincronizacion::evalua(RegistroDeCorridas(ruta()).lee(), u, kAhora);
    }
};

TEST_F(EstadoTest, ElVeredictoSigueALasCorridas) {
    const char* kError = "Error en Grabar ventas: se perdió la conexión con la base de datos remota";
    const struct {
        const char* nombre;
        std::vector<Paso> pasos;
        Nivel nivel;
        const char* resumen;
        QStringList razones; // each contained in some reason line
    } casos[] = {
        {"completa anoche",
         {{30}, {6}},
         Nivel::Bien,
         "Última sincronización completa hace 6 h",
         {"Grabar ventas (/v): última corrida completa el ", "Ninguna corrida fallida", "Ninguna fila en espera"}},
        {"tres días sin corrida completa", {{72}}, Nivel::Aviso, "Última sincronización completa hace 3 días", {}},
        {"cinco días sin corrida completa", {{120}}, Nivel::Critico, "Última sincronización completa hace 5 días", {}},
        {"la última falló",
         {{30}, {6, 1, 0, kError}},
         Nivel::Aviso,
         "la última corrida falló",
         {"Corridas fallidas desde la última completa: 1", kError}},
        {"tres fallidas seguidas",
         {{80}, {54, 1, 0, kError}, {30, 1, 0, kError}, {6, 1, 0, kError}},
         Nivel::Critico,
         "Grabar ventas, Leer promociones: última corrida completa hace 3 días; 3 corridas fallidas seguidas",
         {"Corridas fallidas desde la última completa: 3"}},
        {"una completa corta la racha",
         {{54, 1}, {30, 1}, {6}},
         Nivel::Bien,
         "Última sincronización completa hace 6 h",
         {"Ninguna corrida fallida"}},
        // Refused because another run was working: nothing failed, and the streak goes on past it.
        {"ocupada no es falla",
         {{30}, {6, 3}},
         Nivel::Bien,
         "Última sincronización completa hace 30 h",
         {"Corridas que no se hicieron porque otra trabajaba: 1"}},
        {"ocupadas entre fallidas",
         {{40}, {30, 1}, {28, 3}, {20, 1}, {10, 3}, {6, 1}},
         Nivel::Critico,
         "3 corridas fallidas seguidas",
         {}},
        // Status 4: the jobs ended, rows wait; "since" is the first of the runs that left them.
        {"filas en espera",
         {{78}, {54, 4, 2}, {30, 4, 3}, {6, 4, 3}},
         Nivel::Aviso,
         "3 filas esperan",
         {"Grabar ventas (/v): última corrida completa el ", "3 filas esperan desde la corrida del ",
          "Filas en espera: 3"}},
        {"filas ya guardadas",
         {{30, 4, 2}, {6, 0}},
         Nivel::Bien,
         "Última sincronización completa hace 6 h",
         {"Ninguna fila en espera"}},
        {"días sin completar y filas",
         {{120, 4, 3}},
         Nivel::Critico,
         "Última sincronización completa hace 5 días; 3 filas esperan",
         {}},
        // The customers ended before the sales failed: their last complete run is that one.
        {"falla a medias",
         {{100}, {6, 1, 0, kError}},
         Nivel::Critico,
         "Grabar ventas, Leer promociones: última corrida completa hace 4 días",
         {"Leer clientes (/c): última corrida completa el "}},
        {"nunca completa",
         {{6, 1, 0, kError}},
         Nivel::Aviso,
         "la última corrida falló",
         {"Grabar ventas (/v): ninguna corrida completa desde el principio del registro"}},
        // A kill while a line was being written: it is skipped, and the next run's line is whole.
        {"línea cortada al final",
         {{6}, {0, 0, 0, "", "{\"version\":\"LealtadQuirolan 3.0.5\",\"ini"}},
         Nivel::Bien,
         "Última sincronización completa hace 6 h",
         {}},
        {"línea cortada y otra corrida",
         {{30}, {0, 0, 0, "", "{\"version\":\"Lealt"}, {6, 1, 0, kError}},
         Nivel::Aviso,
         "la última corrida falló",
         {"1 línea del registro no se pudo leer"}},
        {"ventana con un trabajo sin conexión",
         {{30}, {6, 0, 0, "", nullptr, "sin conexión"}},
         Nivel::Aviso,
         "la última corrida falló",
         {"Grabar ventas: no se abrió la base de datos remota"}},
        {"sin registro", {}, Nivel::Desconocido, "No hay registro de corridas todavía", {}},
        {"nada legible",
         {{0, 0, 0, "", "no es JSON\n{\"estado\":0}\n"}},
         Nivel::Desconocido,
         "El registro de corridas no tiene ninguna línea legible (2 no se pudieron leer)",
         {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(ruta());
        escribe(c.pasos);
        const EstadoDeLaSincronizacion e = evalua();
        EXPECT_EQ(e.nivel, c.nivel) << e.texto().toStdString();
        EXPECT_EQ(e.codigo(), static_cast<int>(c.nivel));
        EXPECT_TRUE(e.resumen.contains(QString::fromUtf8(c.resumen))) << e.resumen.toStdString();
        for (const QString& r : c.razones)
            EXPECT_TRUE(e.razones.join(u'\n').contains(r)) << r.toStdString() << "\n" << e.texto().toStdString();
        // The JSON says the same to a tool.
        const QJsonObject j = e.aJson();
        EXPECT_EQ(j.value("codigo").toInt(), e.codigo());
        EXPECT_EQ(j.value("resumen").toString(), e.resumen);
    }
}

// A monitoring agent under an account of its own meets a folder it may not enter: that is no
// "nothing ran yet". Nor is a record that cannot be opened.
TEST_F(EstadoTest, UnRegistroQueNoSePuedeLeerEsDesconocido) {
    escribe({{6}});
    const QString dentro = carpeta.filePath("datos");
    ASSERT_TRUE(QDir().mkpath(dentro));
    ASSERT_TRUE(QFile::rename(ruta(), dentro + u'/' + RegistroDeCorridas::kNombre));
    ASSERT_TRUE(QFile::setPermissions(dentro, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        const SinSaltarPermisos sinSaltar;
        if (!sinSaltar.respetaPermisos())
            GTEST_SKIP() << "permissions are not enforced for this account";
        const EstadoDeLaSincronizacion e = EstadoDeLaSincronizacion::deLaCarpeta(dentro, kAhora);
        EXPECT_EQ(e.nivel, Nivel::Desconocido);
        EXPECT_TRUE(e.resumen.startsWith("No se puede leer el registro de corridas: ")) << e.resumen.toStdString();
    }
    QFile::setPermissions(dentro, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A folder where the record should be cannot be read by anyone.
    ASSERT_TRUE(QDir().mkpath(ruta()));
    const EstadoDeLaSincronizacion e = evalua();
    EXPECT_EQ(e.nivel, Nivel::Desconocido);
    EXPECT_TRUE(e.resumen.startsWith("No se puede leer el registro de corridas")) << e.resumen.toStdString();
}

// After a rotation the record starts empty: the previous file still tells the last runs.
TEST_F(EstadoTest, TrasRotarSeLeeElArchivoAnterior) {
    escribe({{54, 1}, {30}});
    ASSERT_TRUE(QFile::rename(ruta(), ruta() + ".1"));
    escribe({{6, 1}});
    const EstadoDeLaSincronizacion e = evalua();
    EXPECT_EQ(e.nivel, Nivel::Aviso) << e.texto().toStdString();
    EXPECT_EQ(e.fallas.size(), 1);
    // The sales failed in the newest run: their last complete one is in the previous file.
    EXPECT_EQ(e.trabajos.value(1).ultimaCompleta, kAhora.addSecs(-30 * 3600));
}

TEST_F(EstadoTest, LosUmbralesSeLeenDeLaConfiguracionYUnoQueNoValeSeNombra) {
    const QString ini = carpeta.filePath("LealtadQuirolan.ini");
    const hostlib::LibVXRT lib;
    const QString s = UmbralesDeEstado::seccion;
    lib.EscribeIni(s, UmbralesDeEstado::claveDiasAviso, "0,5", ini);
    lib.EscribeIni(s, UmbralesDeEstado::claveDiasCritico, "1.5", ini);
    lib.EscribeIni(s, UmbralesDeEstado::claveFallasAviso, "2", ini);
    lib.EscribeIni(s, UmbralesDeEstado::claveFallasCritico, "tres", ini);
    lib.EscribeIni(s, UmbralesDeEstado::claveFilasAviso, "0", ini);
    const UmbralesDeEstado u = UmbralesDeEstado::lee(ArchivoDeAjustes(ini));
    EXPECT_EQ(u.diasAviso, 0.5);
    EXPECT_EQ(u.diasCritico, 1.5);
    EXPECT_EQ(u.fallasAviso, 2);
    EXPECT_EQ(u.fallasCritico, 3);
    EXPECT_EQ(u.filasAviso, 0);
    ASSERT_EQ(u.observaciones.size(), 1);
    EXPECT_TRUE(u.observaciones[0].contains("Corridas fallidas seguidas para crítico"))
        << u.observaciones[0].toStdString();

    const struct {
        const char* nombre;
        std::vector<Paso> pasos;
        Nivel nivel;
    } casos[] = {
        {"10 h: bien", {{10}}, Nivel::Bien},
        {"20 h: aviso", {{20}}, Nivel::Aviso},
        {"40 h: crítico", {{40}}, Nivel::Critico},
        {"una falla: aún bien", {{6}, {5, 1}}, Nivel::Bien},
        {"dos fallas: aviso", {{6}, {5, 1}, {4, 1}}, Nivel::Aviso},
        {"filas sin aviso", {{6, 4, 5}}, Nivel::Bien},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        QFile::remove(ruta());
        escribe(c.pasos);
        const EstadoDeLaSincronizacion e = evalua(u);
        EXPECT_EQ(e.nivel, c.nivel) << e.texto().toStdString();
        EXPECT_TRUE(e.razones.join(u'\n').contains("Corridas fallidas seguidas para crítico"));
    }
}

// What the record keeps of a run: the line reads back as it was written, and no password or
// account goes into it.
TEST_F(EstadoTest, LaLineaDeUnaCorridaSeLeeComoSeEscribio) {
    CorridaDelRegistro c = corridaDePrueba(kAhora, 6, 1, 2, "Error en Grabar ventas: \"x\"\nsegunda línea");
    c.trabajos[0].leidos = 10;
    c.trabajos[0].guardados = 7;
    c.trabajos[0].existentes = 2;
    c.trabajos[0].omitidos = 1;
    QString error;
    ASSERT_TRUE(RegistroDeCorridas(ruta()).agrega(c, &error)) << error.toStdString();
    QFile f(ruta());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray todo = f.readAll();
    EXPECT_EQ(todo.count('\n'), 1);
    EXPECT_TRUE(todo.endsWith('\n'));
    EXPECT_EQ(QFile::permissions(ruta()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    const RegistroDeCorridas::Lectura l = RegistroDeCorridas(ruta()).lee();
    ASSERT_EQ(l.corridas.size(), 1);
    const CorridaDelRegistro& leida = l.corridas[0];
    EXPECT_EQ(leida.aJson(), c.aJson());
    EXPECT_EQ(leida.fin, c.fin);
    EXPECT_EQ(leida.trabajos[0].guardados, 7);
}

} // namespace
