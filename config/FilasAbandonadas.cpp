/*
 * Keeps the rows given up by an administrator as keys of one settings section. lee loads those
 * keys into the environment's set at start, and abandona and retoma add or remove one key. Both
 * report through Resultado whether the file changed, already held that state, or could not be
 * written.
 */
#include "FilasAbandonadas.h"

void FilasAbandonadas::lee(Entorno& e) {
    e.filasAbandonadas.clear();
    // Only the keys go into the set; the stored time is read but not kept.
    for (const auto& [clave, cuando] : e.ajustes.leeSeccion(seccion))
        e.filasAbandonadas.insert(clave);
    if (!e.filasAbandonadas.isEmpty())
        e.registra(QStringLiteral("Inicio: %1 filas abandonadas por el administrador (sección \"%2\" de %3) no se "
                                  "vuelven a intentar")
                       .arg(e.filasAbandonadas.size())
                       .arg(seccion, e.ajustes.ruta()));
}

FilasAbandonadas::Resultado FilasAbandonadas::abandona(ArchivoDeAjustes& ajustes, const QString& tabla,
                                                       const QString& llave, const QDateTime& cuando, QString* desde,
                                                       QString* error) {
    const QString nombre = clave(tabla, llave);
    // Case aside, as the file's keys are matched: the first time it was given up is the one kept.
    for (const auto& [otra, valor] : ajustes.leeSeccion(seccion)) {
        // A row given up earlier under other casing is reported as already given up, with its
        // first time.
        if (otra.compare(nombre, Qt::CaseInsensitive) == 0) {
            *desde = valor;
            return Resultado::SinCambio;
        }
    }
    // Stored to the second with no time zone.
    if (ajustes.escribe(seccion, nombre, cuando.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        return Resultado::Hecho;
    *error = ajustes.ultimoError();
    return Resultado::Error;
}

FilasAbandonadas::Resultado FilasAbandonadas::retoma(ArchivoDeAjustes& ajustes, const QString& tabla,
                                                     const QString& llave, QString* error) {
    bool habia = false;
    // borra sets habia to whether the key existed; a failed delete is an Error whether or not it
    // did.
    if (!ajustes.borra(seccion, clave(tabla, llave), &habia)) {
        *error = ajustes.ultimoError();
        return Resultado::Error;
    }
    return habia ? Resultado::Hecho : Resultado::SinCambio;
}
