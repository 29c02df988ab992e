#pragma once
// The real executable in a temporary program folder whose settings file and host installation
// point at the test databases, run as a scheduler runs it (no display) or with Qt's offscreen
// window. Shared by the app tests that start the program as a separate process.
#include <BasesDePrueba.h>
#include <CandadoDeCorrida.h>
#include <ImprimeTextos.h>

#include <LibVXRT.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// The host every table-driven case of the program starts from: customer 15 (100 points) and the
// three markers.
inline const char* kHostInicial = "insert into clientes (Clave, Nombre, Puntos) values ('15', 'CLIENTE 15', 100);"
                                  "insert into configura (Dato, Valor, Tipo) values ('UCL_Quirolan', '0', 'N'),"
                                  "('UFS_Quirolan', '2026-12-01', 'F'), ('UPL_Quirolan', '0', 'N')";

// kHostInicial, then a case's own statements on each database (none when empty).
inline void siembra(const BasesDePrueba& bases, const QString& host, const QString& plataforma) {
    bases.ejecuta(bases.host(), QString::fromLatin1(kHostInicial));
    if (!host.isEmpty())
        bases.ejecuta(bases.host(), host);
    if (!plataforma.isEmpty())
        bases.ejecuta(bases.plataforma(), plataforma);
}

struct Corrida {
    int codigo = -1;
    QString salida, errores, log;
};

class CarpetaDePrograma {
public:
    inline static const QString kMC = QStringLiteral("Mesaclara Premium");
    inline static const QString kRemota = QStringLiteral("Conexión remota");
    inline static const QString kConfiguracion = QStringLiteral("Configuración");

    // Settings in plain text ("Info. encriptada" N), as a person writes them before the first run.
    explicit CarpetaDePrograma(const BasesDePrueba& bases) {
        QDir().mkpath(mesaclara());
        const QString puerto = QString::number(ServidorDePrueba::puerto());
        lib.EscribeIni(kMC, QStringLiteral("MySQLServer"), ServidorDePrueba::servidor(), mcIni());
        lib.EscribeIni(kMC, QStringLiteral("MySQLPuerto"), puerto, mcIni());
        lib.EscribeIni(kMC, QStringLiteral("MySQLUsuario"), ServidorDePrueba::usuario(), mcIni());
        lib.EscribeIni(kMC, QStringLiteral("MySQLPassword"), ServidorDePrueba::password(), mcIni());
        lib.EscribeIni(kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"), mesaclara(), ini());
        lib.EscribeIni(kConfiguracion, QStringLiteral("Base de datos a usar"), bases.host(), ini());
        lib.EscribeIni(kRemota, QStringLiteral("Servidor"), ServidorDePrueba::servidor(), ini());
        lib.EscribeIni(kRemota, QStringLiteral("Base de datos"), bases.plataforma(), ini());
        lib.EscribeIni(kRemota, QStringLiteral("Usuario"), ServidorDePrueba::usuario(), ini());
        lib.EscribeIni(kRemota, QStringLiteral("Puerto"), puerto, ini());
        lib.EscribeIni(kRemota, QStringLiteral("Password"), ServidorDePrueba::password(), ini());
        lib.EscribeIni(kRemota, QStringLiteral("Info. encriptada"), QStringLiteral("N"), ini());
    }

    QTemporaryDir carpeta;
    hostlib::LibVXRT lib;
    // A command the program is started through (empty: started directly).
    QStringList envoltura;
    // Variables set for the program over what inicia sets (a DISPLAY, for one).
    QMap<QString, QString> entorno;

    QString ruta() const { return carpeta.path(); }
    QString archivo(const QString& nombre) const { return carpeta.filePath(nombre); }
    QString ini() const { return archivo(QStringLiteral("LealtadQuirolan.ini")); }
    QString mesaclara() const { return archivo(QStringLiteral("mesaclara")); }
    QString mcIni() const { return mesaclara() + QStringLiteral("/Mesaclara.ini"); }
    QString rutaLog() const { return archivo(QStringLiteral("LealtadQuirolan.log")); }
    QString rutaCandado() const { return archivo(QStringLiteral("LealtadQuirolan.lock")); }

    // The whole file as text; empty when it does not exist.
    static QString texto(const QString& ruta) {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString log() const { return texto(rutaLog()); }

    // Every file under the folder with a hash of its bytes and its mode, so that a run that writes
    // nothing leaves the same picture (no new file either: no log, no key, no lock left).
    QMap<QString, QByteArray> archivos() const {
        QMap<QString, QByteArray> foto;
        QDirIterator it(ruta(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            foto.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + ' ' +
                                          QByteArray::number(int(f.permissions()), 16));
        }
        return foto;
    }

    // Started and left running; the caller waits for it or kills it. otraCarpeta points the
    // program at another folder than this one.
    std::unique_ptr<QProcess> inicia(const QStringList& argumentos, bool conVentana = false,
                                     const QString& otraCarpeta = {}) const {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            entorno.remove(QString::fromLatin1(v));
        if (conVentana)
            entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        entorno.insert(QStringLiteral("LQ_CARPETA"), otraCarpeta.isEmpty() ? ruta() : otraCarpeta);
        for (auto v = this->entorno.cbegin(); v != this->entorno.cend(); ++v)
            entorno.insert(v.key(), v.value());
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(entorno);
        if (envoltura.isEmpty())
            p->start(QStringLiteral(LQ_PROGRAMA), argumentos);
        else
            p->start(envoltura.first(), envoltura.mid(1) + QStringList{QStringLiteral(LQ_PROGRAMA)} + argumentos);
        EXPECT_TRUE(p->waitForStarted());
        if (!conVentana)
            p->closeWriteChannel(); // nothing may wait for an answer
        return p;
    }

    Corrida corre(const QStringList& argumentos, bool conVentana = false, const QString& otraCarpeta = {}) const {
        std::unique_ptr<QProcess> p = inicia(argumentos, conVentana, otraCarpeta);
        EXPECT_TRUE(p->waitForFinished(120000));
        Corrida c;
        c.codigo = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        c.salida = QString::fromLocal8Bit(p->readAllStandardOutput());
        c.errores = QString::fromLocal8Bit(p->readAllStandardError());
        c.log = log();
        return c;
    }

    // The first run after one that was killed. A run killed between creating its lock file and
    // writing its owner in it leaves a file that names no process, which the next run takes over
    // only once it is CandadoDeCorrida::kSegundosSinDueno old: until then runs are refused with
    // status 3. Each run it tried counts in intentos.
    Corrida correTrasUnaMuerta(const QStringList& argumentos, int* intentos = nullptr) const {
        QElapsedTimer espera;
        espera.start();
        Corrida c = corre(argumentos);
        int n = 1;
        while (c.codigo == 3 && espera.elapsed() < (CandadoDeCorrida::kSegundosSinDueno + 20) * 1000) {
            QThread::msleep(500);
            c = corre(argumentos);
            ++n;
        }
        if (intentos)
            *intentos = n;
        return c;
    }
};
