#include "LeeConfiguracion.h"

#include "FilasAbandonadas.h"

#include <Conexion.h>
#include <Error.h>
#include <Fechas.h>

#include <QDir>
#include <QFileInfo>

namespace {

// The port as the database object keeps it: the number the text starts with.
QString comoPuerto(const hostlib::LibVXRT& lib, const QString& texto) {
    return QString::number(static_cast<qint64>(lib.vxVal(texto)));
}

// The optional encryption keys of the platform's link. They are read as they are (never written
// when missing, so existing files stay as they were) and kept in plain text: neither is a secret.
void leeTLS(Entorno& e, hostlib::BasesDD& remota) {
    const QString& sec = ConexionRemota::seccion;
    remota.bUsaTLS = true;

    const QString requiere = e.ajustes.lee(sec, ConexionRemota::requiereTLS).trimmed().toUpper();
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
    const QString ca = e.ajustes.lee(sec, ConexionRemota::certificadoCA).trimmed();
    remota.cCertificadoCA =
        ca.isEmpty() ? QString() : QFileInfo(QFileInfo(e.ajustes.ruta()).absoluteDir(), ca).absoluteFilePath();
}

// How long a statement may wait for a server that stopped answering, for both databases.
void leeEspera(Entorno& e) {
    const QString texto = e.ajustes.lee(Configuracion::seccion, Configuracion::segundosDeEspera).trimmed();
    int segundos = hostlib::Conexion::kSegundosDeEsperaPorDefecto;
    if (!texto.isEmpty()) {
        bool ok = false;
        const int n = texto.toInt(&ok);
        if (ok && n >= 1 && n <= Configuracion::segundosDeEsperaMaximo)
            segundos = n;
        else
            e.registra(QStringLiteral("Inicio: \"%1\" = \"%2\" en la sección \"%3\" no es un número de segundos "
                                      "de 1 a %4; se esperan %5 segundos")
                           .arg(Configuracion::segundosDeEspera, texto, Configuracion::seccion)
                           .arg(Configuracion::segundosDeEsperaMaximo)
                           .arg(segundos));
    }
    e.oBdDLocal->iSegundosDeEspera = segundos;
    e.oBdDRemota->iSegundosDeEspera = segundos;
}

} // namespace

void LeeConfiguracion(Entorno& e, const QDate& hoy) {
    const QString& sec = ConexionRemota::seccion;
    ArchivoDeAjustes& ajustes = e.ajustes;
    const QString& ini = ajustes.ruta();
    const hostlib::LibVXRT& lib = *e.oLibVXRT;
    hostlib::Utilerias& util = *e.oUtilerias;
    hostlib::BasesDD& remota = *e.oBdDRemota;
    hostlib::BasesDD& local = *e.oBdDLocal;

    struct Valor {
        QString clave, defecto, guardado, claro;
    };
    QList<Valor> valores = {{QStringLiteral("Servidor"), ConexionRemota::servidorPorDefecto, {}, {}},
                            {QStringLiteral("Base de datos"), QStringLiteral("zezozovirer"), {}, {}},
                            {QStringLiteral("Usuario"), QStringLiteral("gcabzlmfhaucr"), {}, {}},
                            {QStringLiteral("Puerto"), QStringLiteral("3306"), {}, {}},
                            {QStringLiteral("Password"), QStringLiteral("Rk8TzpW2mNq5LbY"), {}, {}}};
    for (Valor& v : valores)
        v.guardado = ajustes.valorOPredeterminado(sec, v.clave, v.defecto, e);
    const QString encriptada = ajustes.valorOPredeterminado(sec, QStringLiteral("Info. encriptada"), QStringLiteral("N"), e);

    // Every value is judged by its own marker, not by the flag: a person following the advice
    // below retypes one value and sets the flag to N, and the other four must not be enciphered a
    // second time. A value damaged in the file is named with its key and file.
    QStringList enClaro;
    for (Valor& v : valores) {
        if (!hostlib::Utilerias::EstaCifrado(v.guardado)) {
            v.claro = v.guardado;
            enClaro << v.clave;
            continue;
        }
        try {
            v.claro = util.DesEncripta(v.guardado);
        } catch (const hostlib::Error& error) {
            throw hostlib::Error(QStringLiteral("La clave \"%1\" de la sección \"%2\" del archivo %3: %4 Vuelva a "
                                                "escribir el valor en claro: se cifrará en el siguiente inicio.")
                                     .arg(v.clave, sec, ini, error.mensaje()));
        }
    }

    const bool cifrada = encriptada.toUpper() == QStringLiteral("S");
    if (!cifrada || !enClaro.isEmpty()) {
        // One rewrite for the five values and the flag: stopped at any moment, the file is either
        // as it was or wholly enciphered.
        QString motivo;
        try {
            QList<QPair<QString, QString>> nuevas;
            for (const Valor& v : valores)
                nuevas.append({v.clave, enClaro.contains(v.clave) ? util.Encripta(v.claro) : v.guardado});
            nuevas.append({QStringLiteral("Info. encriptada"), QStringLiteral("S")});
            if (!ajustes.escribe(sec, nuevas))
                motivo = ajustes.ultimoError();
        } catch (const hostlib::Error& error) {
            motivo = error.mensaje();
        }
        // A folder that cannot be written does not stop a run whose values are all there.
        if (!motivo.isEmpty())
            e.registra(QStringLiteral("Inicio: no se pudieron cifrar los valores de la sección \"%1\" de %2 (%3); se "
                                      "usan como están")
                           .arg(sec, ini, motivo));
        else if (cifrada)
            e.registra(QStringLiteral("Inicio: %1 de la sección \"%2\" de %3 estaba en claro con \"Info. "
                                      "encriptada\" = S; se cifró")
                           .arg(enClaro.join(QStringLiteral(", ")), sec, ini));
    }

    remota.cRuta = valores[0].claro;
    remota.cMiBase = valores[1].claro;
    remota.cUsuario = valores[2].claro;
    remota.cPuerto = comoPuerto(lib, valores[3].claro);
    remota.cPassword = valores[4].claro;

    leeTLS(e, remota);
    leeEspera(e);
    FilasAbandonadas::lee(e);

    std::unique_ptr<hostlib::Conexion> cnn;
    if (local.AbrirBdD(cnn, local.cMiBase)) {
        const QString tabla = QStringLiteral("configura");
        local.IniciaDato(QStringLiteral("UCL_Quirolan"), QStringLiteral("0"), QStringLiteral("N"),
                         QStringLiteral("Ultimo cliente leído, Quirolan"), *cnn, tabla);
        local.IniciaDato(QStringLiteral("UFS_Quirolan"),
                         hostlib::Fechas::formatoMarcador(hoy.addDays(-365), *cnn, tabla, QStringLiteral("Valor")),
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
