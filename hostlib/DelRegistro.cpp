/*
 * Finds a host installation's settings file in a folder and reads or writes keys of its one
 * section through LibVXRT. BuscarRegistroMCW must run first because it clears and then sets
 * m_archivo, which the other methods need. While m_archivo is empty, reads return empty and
 * GuardaDatosMCW throws.
 */
#include "DelRegistro.h"

#include "Error.h"
#include "LibVXRT.h"

#include <QDir>
#include <QFileInfo>

namespace hostlib {

namespace {
const QString kSeccion = DelRegistro::seccion();
const QString kArchivo = QStringLiteral("Mesaclara.ini");
} // namespace

QString DelRegistro::BuscarRegistroMCW(QString& path) {
    m_archivo.clear();
    // Because m_archivo was already cleared, a blank or whitespace-only path leaves no
    // installation addressed, not even one found by an earlier call.
    if (path.trimmed().isEmpty())
        return {};
    const QDir carpeta(path);
    if (!carpeta.exists())
        return {};
    // A folder copied from Windows may spell the file in other case.
    const QStringList hallados = carpeta.entryList({kArchivo}, QDir::Files | QDir::Readable | QDir::Hidden);
    if (hallados.isEmpty())
        return {};
    // A name that matches exactly in case wins. Otherwise the first entry listed is used, such as
    // "mesaclara.ini".
    const QString preferido = hallados.contains(kArchivo) ? kArchivo : hallados.first();
    m_archivo = QFileInfo(carpeta.absoluteFilePath(preferido)).absoluteFilePath();
    return m_archivo;
}

QString DelRegistro::archivoClave() const {
    if (m_archivo.isEmpty())
        return {};
    return QFileInfo(m_archivo).dir().filePath(QStringLiteral("LealtadQuirolan.key"));
}

QString DelRegistro::DatosMCW(const QString& key) const {
    if (m_archivo.isEmpty())
        return {};
    return LibVXRT().LeeIni(kSeccion, key, m_archivo);
}

void DelRegistro::GuardaDatosMCW(const QString& key, const QString& value) {
    if (m_archivo.isEmpty())
        throw Error(QStringLiteral("No se puede guardar \"%1\": no se ha encontrado la instalación de Mesaclara "
                                   "Premium.")
                        .arg(key));
    // Losing the host's database parameters silently would only show up at the next start.
    const LibVXRT lib;
    if (!lib.EscribeIni(kSeccion, key, value, m_archivo))
        throw Error(QStringLiteral("No se pudo guardar \"%1\" en \"%2\": %3. Revise que el archivo y su carpeta "
                                   "se puedan escribir.")
                        .arg(key, m_archivo, lib.ultimoError()));
}

} // namespace hostlib
