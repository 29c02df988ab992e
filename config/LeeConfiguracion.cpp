#include "LeeConfiguracion.h"

#include "ParaPluginsPortables.h"

#include <Conexion.h>
#include <Error.h>
#include <Fechas.h>

#include <QDir>
#include <QFileInfo>

using ParaPluginsPortables::LeeValorIni;

namespace {

// The port as the database object keeps it: the number the text starts with.
QString comoPuerto(const hostlib::LibVXRT& lib, const QString& texto) {
    return QString::number(static_cast<qint64>(lib.vxVal(texto)));
}

// The optional encryption keys of the platform's link. They are read as they are (never written
// when missing, so existing files stay as they were) and kept in plain text: neither is a secret.
void leeTLS(Entorno& e, hostlib::BasesDD& remota) {
    const QString& sec = ConexionRemota::seccion;
    const hostlib::LibVXRT& lib = *e.oLibVXRT;
    remota.bUsaTLS = true;

    const QString requiere = lib.LeeIni(sec, ConexionRemota::requiereTLS, e.cArchivoIni).trimmed().toUpper();
    if (requiere.isEmpty() || requiere == QStringLiteral("N") || requiere == QStringLiteral("NO")) {
        remota.bRequiereTLS = false;
    } else {
        remota.bRequiereTLS = true;
        // A word other than yes or no is read as yes: a typo must not leave the link unencrypted.
        if (requiere != QStringLiteral("S") && requiere != QStringLiteral("SI") && requiere != QStringLiteral("SÍ"))
            e.registra(QStringLiteral("Inicio: \"%1\" = \"%2\" en la sección \"%3\" no es S ni N; se exige TLS")
                           .arg(ConexionRemota::requiereTLS, requiere, sec));
    }

    // A relative path counts from the settings file's folder, wherever the program was started.
    const QString ca = lib.LeeIni(sec, ConexionRemota::certificadoCA, e.cArchivoIni).trimmed();
    remota.cCertificadoCA =
        ca.isEmpty() ? QString() : QFileInfo(QFileInfo(e.cArchivoIni).absoluteDir(), ca).absoluteFilePath();
}

} // namespace

void LeeConfiguracion(Entorno& e, const QDate& hoy) {
    const QString& sec = ConexionRemota::seccion;
    const QString& ini = e.cArchivoIni;
    hostlib::LibVXRT& lib = *e.oLibVXRT;
    hostlib::Utilerias& util = *e.oUtilerias;
    hostlib::BasesDD& remota = *e.oBdDRemota;
    hostlib::BasesDD& local = *e.oBdDLocal;

    remota.cRuta = LeeValorIni(sec, QStringLiteral("Servidor"), ConexionRemota::servidorPorDefecto, lib, ini, e);
    remota.cMiBase = LeeValorIni(sec, QStringLiteral("Base de datos"), QStringLiteral("zezozovirer"), lib, ini, e);
    remota.cUsuario = LeeValorIni(sec, QStringLiteral("Usuario"), QStringLiteral("gcabzlmfhaucr"), lib, ini, e);
    const QString puerto = LeeValorIni(sec, QStringLiteral("Puerto"), QStringLiteral("3306"), lib, ini, e);
    remota.cPassword = LeeValorIni(sec, QStringLiteral("Password"), QStringLiteral("Rk8TzpW2mNq5LbY"), lib, ini, e);
    const QString encriptada = LeeValorIni(sec, QStringLiteral("Info. encriptada"), QStringLiteral("N"), lib, ini, e);

    if (encriptada.toUpper() != QStringLiteral("S")) {
        lib.EscribeIni(sec, QStringLiteral("Servidor"), util.Encripta(remota.cRuta), ini);
        lib.EscribeIni(sec, QStringLiteral("Base de datos"), util.Encripta(remota.cMiBase), ini);
        lib.EscribeIni(sec, QStringLiteral("Usuario"), util.Encripta(remota.cUsuario), ini);
        lib.EscribeIni(sec, QStringLiteral("Puerto"), util.Encripta(puerto), ini);
        lib.EscribeIni(sec, QStringLiteral("Password"), util.Encripta(remota.cPassword), ini);
        lib.EscribeIni(sec, QStringLiteral("Info. encriptada"), QStringLiteral("S"), ini);
        remota.cPuerto = comoPuerto(lib, puerto);
    } else {
        // A value damaged in the file must be named with its key and file: the library's own
        // message knows only the value.
        const auto descifra = [&](const QString& clave, const QString& valor) {
            try {
                return util.DesEncripta(valor);
            } catch (const hostlib::Error& error) {
                throw hostlib::Error(QStringLiteral("La clave \"%1\" de la sección \"%2\" del archivo %3: %4")
                                         .arg(clave, sec, ini, error.mensaje()));
            }
        };
        remota.cRuta = descifra(QStringLiteral("Servidor"), remota.cRuta);
        remota.cMiBase = descifra(QStringLiteral("Base de datos"), remota.cMiBase);
        remota.cUsuario = descifra(QStringLiteral("Usuario"), remota.cUsuario);
        remota.cPuerto = comoPuerto(lib, descifra(QStringLiteral("Puerto"), puerto));
        remota.cPassword = descifra(QStringLiteral("Password"), remota.cPassword);
    }

    leeTLS(e, remota);

    std::unique_ptr<hostlib::Conexion> cnn;
    if (local.AbrirBdD(cnn, local.cMiBase)) {
        const QString tabla = QStringLiteral("configura");
        local.IniciaDato(QStringLiteral("UCL_Quirolan"), QStringLiteral("0"), QStringLiteral("N"),
                         QStringLiteral("Ultimo cliente leído, Quirolan"), *cnn, tabla);
        local.IniciaDato(QStringLiteral("UFS_Quirolan"), hostlib::Fechas::formatoMarcador(hoy.addDays(-365)),
                         QStringLiteral("F"), QStringLiteral("Ultima fecha en que subieron ventas, Quirolan"), *cnn,
                         tabla);
        local.IniciaDato(QStringLiteral("UPL_Quirolan"), QStringLiteral("0"), QStringLiteral("N"),
                         QStringLiteral("Ultima promoción leída, Quirolan"), *cnn, tabla);
    } else {
        // Quiet for the person (the next start tries again), but the log keeps the reason.
        e.registra(QStringLiteral("Inicio: no se abrió la base de datos local para los marcadores: %1")
                       .arg(local.ultimoError()));
    }

    const QString password = remota.cPassword.toLower();
    if (password.contains(QStringLiteral("vacía")) || password.contains(QStringLiteral("vacia")))
        remota.cPassword.clear();

    local.CierraBdD(cnn);
}
