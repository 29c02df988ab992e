#include "ParaPluginsPortables.h"

#include <DeArchivos.h>
#include <DelRegistro.h>
#include <Error.h>
#include <LibVXRT.h>
#include <Utilerias.h>

#include <QDir>
#include <QFileInfo>

namespace ParaPluginsPortables {

namespace {

const QString kConfiguracion = QStringLiteral("Configuración");

void avisaIniSinEscritura(const QString& archivo, Entorno& e) {
    if (e.bIniSinEscrituraAvisado)
        return;
    e.bIniSinEscrituraAvisado = true;
    e.registra(QStringLiteral("No se pudo escribir el archivo de configuración %1: se usan los valores "
                              "predeterminados de las claves que faltan")
                   .arg(archivo));
    if (e.pantalla && !e.bAutomatico)
        e.pantalla->avisa(QStringLiteral("No se pudo escribir el archivo de configuración\r\r(%1)\r\r"
                                         "Se usarán los valores predeterminados de las claves que faltan.")
                              .arg(archivo),
                          QStringLiteral("Atención"), Pantalla::Icono::Exclamacion);
}

// A user or password of the host's settings in plain form. Values this program stored are
// enciphered with the installation's key; older versions used the program folder's, and what
// they stored is enciphered anew with the installation's so that other program folders read it.
QString descifraDelHost(const QString& clave, const hostlib::Utilerias& delHost, Entorno& e) {
    hostlib::DelRegistro& reg = *e.oDelRegistro;
    const QString guardado = reg.DatosMCW(clave);
    if (!hostlib::Utilerias::EstaCifrado(guardado))
        return guardado;
    try {
        return delHost.DesEncripta(guardado);
    } catch (const hostlib::Error& conLaDelHost) {
        QString claro;
        try {
            claro = e.oUtilerias->DesEncripta(guardado);
        } catch (const hostlib::Error&) {
            throw hostlib::Error(QStringLiteral("La clave \"%1\" de la sección \"%2\" del archivo %3: %4 Restaure el "
                                                "archivo de clave, o escriba el valor en claro.")
                                     .arg(clave, hostlib::DelRegistro::seccion(), reg.archivo(),
                                          conLaDelHost.mensaje()));
        }
        try {
            reg.GuardaDatosMCW(clave, delHost.Encripta(claro));
            e.registra(QStringLiteral("Inicio: \"%1\" de %2 se cifró de nuevo con la clave de la instalación (%3)")
                           .arg(clave, reg.archivo(), delHost.archivoClave()));
        } catch (const hostlib::Error& error) {
            e.registra(QStringLiteral("Inicio: \"%1\" de %2 sigue cifrado con la clave de esta carpeta del "
                                      "programa: %3")
                           .arg(clave, reg.archivo(), error.mensaje()));
        }
        return claro;
    }
}

// Why the folder named in the settings is no installation: the file, and what is wrong with it.
// habiaIni: the settings file existed before this start (else it was just made with defaults).
QString porQueNoEsInstalacion(const QString& ruta, const QString& archivoIni, bool habiaIni) {
    if (!habiaIni && !QFileInfo::exists(archivoIni))
        return QStringLiteral("no existe el archivo de configuración %1").arg(archivoIni);
    if (!habiaIni)
        return QStringLiteral("no existía el archivo de configuración %1; se creó con la ruta predeterminada. "
                              "Escriba en él \"Ruta de Mesaclara Premium\"")
            .arg(archivoIni);
    if (ruta.trimmed().isEmpty())
        return QStringLiteral("\"Ruta de Mesaclara Premium\" está vacía en %1").arg(archivoIni);
    const QFileInfo carpeta(ruta);
    if (!carpeta.exists())
        return QStringLiteral("la carpeta %1 no existe, o esta cuenta no puede llegar a ella").arg(ruta);
    if (!carpeta.isDir())
        return QStringLiteral("%1 no es una carpeta").arg(ruta);
    if (!carpeta.isReadable() || !carpeta.isExecutable())
        return QStringLiteral("esta cuenta no tiene permiso para leer la carpeta %1").arg(ruta);
    const QStringList hallados =
        QDir(ruta).entryList({QStringLiteral("Mesaclara.ini")}, QDir::Files | QDir::Hidden);
    if (hallados.isEmpty())
        return QStringLiteral("la carpeta %1 no tiene el archivo Mesaclara.ini").arg(ruta);
    return QStringLiteral("esta cuenta no tiene permiso para leer %1").arg(QDir(ruta).filePath(hallados.first()));
}

} // namespace

QString LeeValorIni(const QString& seccion, const QString& clave, const QString& defecto,
                    const hostlib::LibVXRT& oLibVXRT, const QString& archivo, Entorno& e) {
    QString valor = oLibVXRT.LeeIni(seccion, clave, archivo);
    if (!valor.isEmpty())
        return valor;
    // Written once and read back; a file that refuses the write (or gives back nothing) must not
    // keep the program reading the same empty key for ever.
    if (oLibVXRT.EscribeIni(seccion, clave, defecto, archivo)) {
        valor = oLibVXRT.LeeIni(seccion, clave, archivo);
        if (!valor.isEmpty())
            return valor;
    }
    avisaIniSinEscritura(archivo, e);
    return defecto;
}

QString MensajeRutaIncorrecta(const QString& archivoIni, const QString& ruta, const QString& motivo) {
    const QChar cr(13);
    QString texto = QStringLiteral("En el archivo de configuración de este programa") + cr + cr + "(" + archivoIni +
                    ")" + cr + cr + QStringLiteral("debe indicarse la ruta correcta de Mesaclara Premium.") + cr +
                    QStringLiteral("Ruta indicada e incorrecta: ") + cr + cr + ruta;
    if (!motivo.isEmpty())
        texto += QString(cr) + cr + QStringLiteral("Motivo: ") + motivo + u'.';
    return texto;
}

bool VerificaRutaMC(Entorno& e) {
    hostlib::LibVXRT& lib = *e.oLibVXRT;
    hostlib::DelRegistro& reg = *e.oDelRegistro;
    hostlib::BasesDD& local = *e.oBdDLocal;
    const bool habiaIni = QFileInfo::exists(e.cArchivoIni);
    QString ruta = LeeValorIni(kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"),
                               QStringLiteral("C:\\mesaclarapremium"), lib, e.cArchivoIni, e);
    if (reg.BuscarRegistroMCW(ruta).isEmpty()) {
        const QString motivo = porQueNoEsInstalacion(ruta, e.cArchivoIni, habiaIni);
        e.cMotivoRutaMC = motivo;
        e.registra(QStringLiteral("La ruta de Mesaclara Premium no es una instalación válida: %1 (%2)").arg(ruta, motivo));
        if (e.pantalla) {
            e.pantalla->avisa(MensajeRutaIncorrecta(e.cArchivoIni, ruta, motivo), QStringLiteral("Atención"),
                              Pantalla::Icono::Critico);
            if (e.pantalla->pregunta(QStringLiteral("¿Desea editar el archivo de configuración?"),
                                     QStringLiteral("Editar INI"), false))
                e.oDeArchivos->AbreDocumento(e.cArchivoIni, 0, 1);
        }
        return false;
    }

    hostlib::Utilerias delHost;
    delHost.ponArchivoClave(reg.archivoClave(), reg.archivo());

    local.cPuerto = QStringLiteral("3306");
    local.cPassword.clear();
    local.cUsuario = QStringLiteral("root");

    if (lib.vxVal(reg.DatosMCW(QStringLiteral("MySQLPuerto"))) == 0)
        reg.GuardaDatosMCW(QStringLiteral("MySQLPuerto"), local.cPuerto);
    if (reg.DatosMCW(QStringLiteral("MySQLServer")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLServer"), reg.DatosMCW(QStringLiteral("servidor")));
    if (reg.DatosMCW(QStringLiteral("MySQLUsuario")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLUsuario"), delHost.Encripta(local.cUsuario));
    if (reg.DatosMCW(QStringLiteral("MySQLPassword")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLPassword"), delHost.Encripta(local.cPassword));

    local.cPassword = descifraDelHost(QStringLiteral("MySQLPassword"), delHost, e);
    local.cUsuario = descifraDelHost(QStringLiteral("MySQLUsuario"), delHost, e);
    local.cPuerto = reg.DatosMCW(QStringLiteral("MySQLPuerto"));
    local.cRuta = reg.DatosMCW(QStringLiteral("MySQLServer"));

    local.cMiBase = LeeValorIni(kConfiguracion, QStringLiteral("Base de datos a usar"), QStringLiteral("datos1"), lib,
                                e.cArchivoIni, e);
    return true;
}

} // namespace ParaPluginsPortables
