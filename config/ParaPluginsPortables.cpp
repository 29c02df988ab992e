/*
 * Checks the host installation folder named in the settings file and, when it is one, loads that
 * installation's MySQL parameters into oBdDLocal. VerificaRutaMC reads the folder, with
 * "C:\mesaclarapremium" as the default, and asks InstalacionMC to find an installation there. On
 * failure it asks porQueNoEsInstalacion for the first cause it can see. It stores that cause in
 * cMotivoRutaMC and in the log, and when there is a screen it shows MensajeRutaIncorrecta and
 * offers to open the settings file.
 */
#include "ParaPluginsPortables.h"

#include "InstalacionMC.h"

#include <QDir>
#include <QFileInfo>

namespace ParaPluginsPortables {

namespace {

const QString kConfiguracion = QStringLiteral("Configuración");

// Why the folder named in the settings is no installation: the file, and what is wrong with it.
// habiaIni: the settings file existed before this start (else it was just made with defaults).
QString porQueNoEsInstalacion(const QString& ruta, const QString& archivoIni, bool habiaIni) {
    // The causes are checked in this order, and the first one that holds is returned: no file at
    // all, a file only just created, an empty key, then the folder, its permissions and its
    // Mesaclara.ini.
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
    // Hidden files are included, so a hidden Mesaclara.ini is still found. When it is listed and
    // the installation is still rejected, the cause given is that it cannot be read.
    const QStringList hallados =
        QDir(ruta).entryList({QStringLiteral("Mesaclara.ini")}, QDir::Files | QDir::Hidden);
    if (hallados.isEmpty())
        return QStringLiteral("la carpeta %1 no tiene el archivo Mesaclara.ini").arg(ruta);
    return QStringLiteral("esta cuenta no tiene permiso para leer %1").arg(QDir(ruta).filePath(hallados.first()));
}

} // namespace

QString MensajeRutaIncorrecta(const QString& archivoIni, const QString& ruta, const QString& motivo) {
    // The lines of the message are separated by a bare carriage return (character 13), not by
    // '\n'.
    const QChar cr(13);
    QString texto = QStringLiteral("En el archivo de configuración de este programa") + cr + cr + "(" + archivoIni +
                    ")" + cr + cr + QStringLiteral("debe indicarse la ruta correcta de Mesaclara Premium.") + cr +
                    QStringLiteral("Ruta indicada e incorrecta: ") + cr + cr + ruta;
    // An empty motivo, the default argument, leaves the "Motivo" line out altogether.
    if (!motivo.isEmpty())
        texto += QString(cr) + cr + QStringLiteral("Motivo: ") + motivo + u'.';
    return texto;
}

bool VerificaRutaMC(Entorno& e) {
    ArchivoDeAjustes& ajustes = e.ajustes;
    // This is taken before valorOPredeterminado, which may create the file with defaults. Taken
    // after it, the file would always exist, and "it was just created" could not be told apart
    // from a wrong path.
    const bool habiaIni = QFileInfo::exists(ajustes.ruta());
    const QString ruta = ajustes.valorOPredeterminado(kConfiguracion, QStringLiteral("Ruta de Mesaclara Premium"),
                                                      QStringLiteral("C:\\mesaclarapremium"), e);
    InstalacionMC instalacion;
    if (!instalacion.busca(*e.oDelRegistro, ruta)) {
        const QString motivo = porQueNoEsInstalacion(ruta, ajustes.ruta(), habiaIni);
        e.cMotivoRutaMC = motivo;
        e.registra(QStringLiteral("La ruta de Mesaclara Premium no es una instalación válida: %1 (%2)").arg(ruta, motivo));
        if (e.pantalla) {
            e.pantalla->avisa(MensajeRutaIncorrecta(ajustes.ruta(), ruta, motivo), QStringLiteral("Atención"),
                              Pantalla::Icono::Critico);
            if (e.pantalla->pregunta(QStringLiteral("¿Desea editar el archivo de configuración?"),
                                     QStringLiteral("Editar INI"), false))
                e.oDeArchivos->AbreDocumento(ajustes.ruta(), 0, 1);
        }
        return false;
    }
    // This is reached only with a valid installation. The database name comes from the settings
    // afterwards, and is "datos1" when the key is missing.
    instalacion.cargaEn(*e.oBdDLocal, e);
    e.oBdDLocal->cMiBase = ajustes.valorOPredeterminado(kConfiguracion, QStringLiteral("Base de datos a usar"),
                                                        QStringLiteral("datos1"), e);
    return true;
}

} // namespace ParaPluginsPortables
