/*
 * Turns the host installation's settings section into the local database object's MySQL connection
 * values. busca must succeed first: it points m_ajustes at the settings file and gives m_delHost
 * the installation's key file, which descifra and cargaEn rely on. cargaEn reads the section once,
 * fills in missing keys, and deciphers the user and password, trying the installation's key first
 * and then the program folder's. It then writes the added and re-enciphered keys in a single call.
 */
#include "InstalacionMC.h"

#include "Entorno.h"

#include <Error.h>

#include <QHash>

using hostlib::DelRegistro;

namespace {

// The keys are joined as a quoted list, so {"A", "B"} reads "A", "B" inside the outer quotes.
QString noSeGuardo(const QStringList& claves, const QString& archivo, const QString& motivo) {
    return QStringLiteral("No se pudo guardar \"%1\" en \"%2\": %3. Revise que el archivo y su carpeta se puedan "
                          "escribir.")
        .arg(claves.join(QStringLiteral("\", \"")), archivo, motivo);
}

// Used both when re-enciphering fails and when a re-enciphered value cannot be saved.
QString sigueCifrado(const QString& clave, const QString& archivo, const QString& motivo) {
    return QStringLiteral("Inicio: \"%1\" de %2 sigue cifrado con la clave de esta carpeta del programa: %3")
        .arg(clave, archivo, motivo);
}

QStringList nombres(const QList<QPair<QString, QString>>& claves) {
    QStringList r;
    for (const auto& c : claves)
        r << c.first;
    return r;
}

} // namespace

bool InstalacionMC::busca(DelRegistro& registro, QString ruta) {
    const QString archivo = registro.BuscarRegistroMCW(ruta);
    // An empty result means no installation; the settings file and key file are left unchanged.
    if (archivo.isEmpty())
        return false;
    m_ajustes = ArchivoDeAjustes(archivo);
    m_delHost.ponArchivoClave(registro.archivoClave(), archivo);
    return true;
}

QString InstalacionMC::descifra(const QString& clave, const QString& guardado, const Entorno& e,
                                QString* recifrado) const {
    // A value stored in plain form is returned as is, and *recifrado is not touched.
    if (!hostlib::Utilerias::EstaCifrado(guardado))
        return guardado;
    try {
        return m_delHost.DesEncripta(guardado);
    } catch (const hostlib::Error& conLaDelHost) {
        // Older versions enciphered with the program folder's key, which other folders lack.
        QString claro;
        try {
            claro = e.oUtilerias->DesEncripta(guardado);
        } catch (const hostlib::Error&) {
            throw hostlib::Error(QStringLiteral("La clave \"%1\" de la sección \"%2\" del archivo %3: %4 Restaure el "
                                                "archivo de clave, o escriba el valor en claro.")
                                     .arg(clave, DelRegistro::seccion(), archivo(), conLaDelHost.mensaje()));
        }
        // Failing to re-encipher is not fatal: the plain value is still returned and *recifrado
        // stays empty, so nothing is rewritten for this key.
        try {
            *recifrado = m_delHost.Encripta(claro);
        } catch (const hostlib::Error& error) {
            e.registra(sigueCifrado(clave, archivo(), error.mensaje()));
        }
        return claro;
    }
}

void InstalacionMC::cargaEn(hostlib::BasesDD& local, Entorno& e) {
    const QString seccion = DelRegistro::seccion();
    // Read once; names match without regard to case and the first of a repeated key counts.
    QHash<QString, QString> leidas;
    for (const auto& [clave, valor] : m_ajustes.leeSeccion(seccion))
        if (!leidas.contains(clave.toLower()))
            leidas.insert(clave.toLower(), valor);
    const auto valor = [&](const QString& clave) { return leidas.value(clave.toLower()); };

    const QString puerto = QStringLiteral("MySQLPuerto");
    const QString servidor = QStringLiteral("MySQLServer");
    const QString usuario = QStringLiteral("MySQLUsuario");
    const QString password = QStringLiteral("MySQLPassword");
    QList<QPair<QString, QString>> faltan;
    // A port that reads as 0 counts as missing and gets 3306.
    if (e.oLibVXRT->vxVal(valor(puerto)) == 0)
        faltan.append({puerto, QStringLiteral("3306")});
    // The server falls back to the section's "servidor" key, which may itself be empty.
    if (valor(servidor).trimmed().isEmpty())
        faltan.append({servidor, valor(QStringLiteral("servidor"))});
    // Defaults for user and password are stored enciphered with the installation's key, so
    // descifra below deciphers them like stored values.
    if (valor(usuario).trimmed().isEmpty())
        faltan.append({usuario, m_delHost.Encripta(QStringLiteral("root"))});
    if (valor(password).trimmed().isEmpty())
        faltan.append({password, m_delHost.Encripta(QString())});
    // The defaults go into leidas before anything is written, so valor already returns them.
    for (const auto& [clave, nuevo] : faltan)
        leidas.insert(clave.toLower(), nuevo);

    QList<QPair<QString, QString>> recifradas;
    const auto enClaro = [&](const QString& clave) {
        QString recifrado;
        const QString claro = descifra(clave, valor(clave), e, &recifrado);
        if (!recifrado.isEmpty())
            recifradas.append({clave, recifrado});
        return claro;
    };
    // Only the password and user pass through descifra; the port and server are used as stored.
    local.cPassword = enClaro(password);
    local.cUsuario = enClaro(usuario);
    local.cPuerto = valor(puerto);
    local.cRuta = valor(servidor);

    // One rewrite: stopped at any moment, the file is as it was or holds every key.
    if (faltan.isEmpty() && recifradas.isEmpty())
        return;
    // Added keys and re-enciphered keys share one write.
    const bool guardado = m_ajustes.escribe(seccion, faltan + recifradas);
    // Without its keys the host's database would be reached with values no file keeps.
    if (!guardado && !faltan.isEmpty())
        throw hostlib::Error(noSeGuardo(nombres(faltan), archivo(), m_ajustes.ultimoError()));
    // Each re-enciphered key is logged either as saved or as still enciphered with the program
    // folder's key, together with the reason it could not be saved.
    for (const auto& [clave, cifrado] : std::as_const(recifradas))
        e.registra(guardado ? QStringLiteral("Inicio: \"%1\" de %2 se cifró de nuevo con la clave de la instalación "
                                             "(%3)")
                                  .arg(clave, archivo(), m_delHost.archivoClave())
                            : sigueCifrado(clave, archivo(), noSeGuardo({clave}, archivo(), m_ajustes.ultimoError())));
}
