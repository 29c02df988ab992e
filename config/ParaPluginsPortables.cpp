#include "ParaPluginsPortables.h"

#include <DeArchivos.h>
#include <DelRegistro.h>
#include <LibVXRT.h>
#include <Utilerias.h>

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

QString MensajeRutaIncorrecta(const QString& archivoIni, const QString& ruta) {
    const QChar cr(13);
    return QStringLiteral("En el archivo de configuración de este programa") + cr + cr + "(" + archivoIni + ")" + cr +
           cr + QStringLiteral("debe indicarse la ruta correcta de Mesaclara Premium.") + cr +
           QStringLiteral("Ruta indicada e incorrecta: ") + cr + cr + ruta;
}

bool VerificaRutaMC(Entorno& e) {
    hostlib::LibVXRT& lib = *e.oLibVXRT;
    hostlib::DelRegistro& reg = *e.oDelRegistro;
    hostlib::BasesDD& local = *e.oBdDLocal;
    hostlib::Utilerias& util = *e.oUtilerias;

    QString ruta = LeeValorIni(kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"),
                               QStringLiteral("C:\\mesaclarapremium"), lib, e.cArchivoIni, e);
    if (reg.BuscarRegistroMCW(ruta).isEmpty()) {
        e.registra(QStringLiteral("La ruta de Mesaclara Premium no es una instalación válida: %1").arg(ruta));
        if (e.pantalla) {
            e.pantalla->avisa(MensajeRutaIncorrecta(e.cArchivoIni, ruta), QStringLiteral("Atención"),
                              Pantalla::Icono::Critico);
            if (e.pantalla->pregunta(QStringLiteral("¿Desea editar el archivo de configuración?"),
                                     QStringLiteral("Editar INI"), false))
                e.oDeArchivos->AbreDocumento(e.cArchivoIni, 0, 1);
        }
        return false;
    }

    local.cPuerto = QStringLiteral("3306");
    local.cPassword.clear();
    local.cUsuario = QStringLiteral("root");

    if (lib.vxVal(reg.DatosMCW(QStringLiteral("MySQLPuerto"))) == 0)
        reg.GuardaDatosMCW(QStringLiteral("MySQLPuerto"), local.cPuerto);
    if (reg.DatosMCW(QStringLiteral("MySQLServer")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLServer"), reg.DatosMCW(QStringLiteral("servidor")));
    if (reg.DatosMCW(QStringLiteral("MySQLUsuario")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLUsuario"), util.Encripta(local.cUsuario));
    if (reg.DatosMCW(QStringLiteral("MySQLPassword")).trimmed().isEmpty())
        reg.GuardaDatosMCW(QStringLiteral("MySQLPassword"), util.Encripta(local.cPassword));

    local.cPassword = util.DesEncripta(reg.DatosMCW(QStringLiteral("MySQLPassword")));
    local.cUsuario = util.DesEncripta(reg.DatosMCW(QStringLiteral("MySQLUsuario")));
    local.cPuerto = reg.DatosMCW(QStringLiteral("MySQLPuerto"));
    local.cRuta = reg.DatosMCW(QStringLiteral("MySQLServer"));

    local.cMiBase = LeeValorIni(kConfiguracion, QStringLiteral("Base de datos a usar"), QStringLiteral("datos1"), lib,
                                e.cArchivoIni, e);
    return true;
}

} // namespace ParaPluginsPortables
