/*
 * Reads and writes one settings file through the host library, except while a simulation is
 * active: then each write and removal is checked as the file would check it and kept in
 * m_enMemoria, an overlay that lee, leeSeccion and borra consult before the file. An overlay entry
 * without a value stands for a removed key. ultimoError holds the cause of the last failed escribe
 * or borra, and valorOPredeterminado builds on lee and escribe to fill missing keys with their
 * defaults.
 */
#include "ArchivoDeAjustes.h"

#include "Entorno.h"

#include <Simulacion.h>

#include <algorithm>
#include <utility>

namespace {

// Sections and keys match without regard to case, as in the file.
bool mismoNombre(const QString& a, const QString& b) {
    // Surrounding spaces are ignored as well: " Base " matches "base".
    return QString::compare(a.trimmed(), b.trimmed(), Qt::CaseInsensitive) == 0;
}

} // namespace

ArchivoDeAjustes::ArchivoDeAjustes(QString ruta) : m_ruta(std::move(ruta)) {}

// Returns the first match; guardaEnMemoria updates a match in place, so there is at most one entry
// per section and key.
const ArchivoDeAjustes::EnMemoria* ArchivoDeAjustes::enMemoria(const QString& seccion, const QString& clave) const {
    for (const EnMemoria& m : m_enMemoria)
        if (mismoNombre(m.seccion, seccion) && mismoNombre(m.clave, clave))
            return &m;
    return nullptr;
}

void ArchivoDeAjustes::guardaEnMemoria(const QString& seccion, const QString& clave, std::optional<QString> valor) {
    for (EnMemoria& m : m_enMemoria)
        if (mismoNombre(m.seccion, seccion) && mismoNombre(m.clave, clave)) {
            m.valor = std::move(valor);
            return;
        }
    // A new key is appended with trimmed names, which keeps the order in which keys were first
    // written.
    m_enMemoria.append({seccion.trimmed(), clave.trimmed(), std::move(valor)});
}

QString ArchivoDeAjustes::lee(const QString& seccion, const QString& clave) const {
    // The overlay wins over the file; a key removed in memory reads as empty, like a missing one.
    if (const EnMemoria* m = enMemoria(seccion, clave))
        return m->valor.value_or(QString());
    return m_lib.LeeIni(seccion, clave, m_ruta);
}

QList<QPair<QString, QString>> ArchivoDeAjustes::leeSeccion(const QString& seccion) const {
    QList<QPair<QString, QString>> claves;
    // File keys keep their order; one overwritten in memory shows the new value, and one removed
    // in memory is left out.
    for (const auto& [clave, valor] : m_lib.LeeSeccionIni(seccion, m_ruta)) {
        const EnMemoria* m = enMemoria(seccion, clave);
        if (!m)
            claves.append({clave, valor});
        else if (m->valor)
            claves.append({clave, *m->valor});
    }
    for (const EnMemoria& m : m_enMemoria) {
        // Only keys are compared because every entry already in claves belongs to this section.
        const bool yaEsta = std::any_of(claves.cbegin(), claves.cend(),
                                        [&](const auto& c) { return mismoNombre(c.first, m.clave); });
        if (m.valor && mismoNombre(m.seccion, seccion) && !yaEsta)
            claves.append({m.clave, *m.valor});
    }
    return claves;
}

QString ArchivoDeAjustes::valorOPredeterminado(const QString& seccion, const QString& clave,
                                               const QString& defecto, const Entorno& e) {
    QString valor = lee(seccion, clave);
    if (!valor.isEmpty())
        return valor;
    // Written once and read back; a file that refuses the write (or gives back nothing) must not
    // keep the program reading the same empty key for ever.
    if (escribe(seccion, clave, defecto)) {
        valor = lee(seccion, clave);
        if (!valor.isEmpty())
            return valor;
    }
    avisaSinEscritura(e);
    return defecto;
}

void ArchivoDeAjustes::avisaSinEscritura(const Entorno& e) {
    // Once per object: each later key that falls back to its default stays silent.
    if (m_sinEscrituraAvisado)
        return;
    m_sinEscrituraAvisado = true;
    e.registra(QStringLiteral("No se pudo escribir el archivo de configuración %1: se usan los valores "
                              "predeterminados de las claves que faltan")
                   .arg(m_ruta));
    if (e.pantalla && !e.bAutomatico)
        e.pantalla->avisa(QStringLiteral("No se pudo escribir el archivo de configuración\r\r(%1)\r\r"
                                         "Se usarán los valores predeterminados de las claves que faltan.")
                              .arg(m_ruta),
                          QStringLiteral("Atención"), Pantalla::Icono::Exclamacion);
}

bool ArchivoDeAjustes::escribe(const QString& seccion, const QList<QPair<QString, QString>>& claves) {
    if (!hostlib::Simulacion::activa()) {
        const bool hecho = m_lib.EscribeClavesIni(seccion, claves, m_ruta);
        m_ultimoError = hecho ? QString() : m_lib.ultimoError();
        return hecho;
    }
    // What the file would refuse is refused here too: the simulation must fail where the run would.
    m_ultimoError = problema();
    if (m_ultimoError.isEmpty())
        m_ultimoError = hostlib::LibVXRT::PorQueNoCabe(seccion, claves);
    if (!m_ultimoError.isEmpty())
        return false;
    for (const auto& [clave, valor] : claves)
        guardaEnMemoria(seccion, clave, valor);
    return true;
}

bool ArchivoDeAjustes::borra(const QString& seccion, const QString& clave, bool* habia) {
    // Cleared first so that a success never leaves an older cause behind.
    m_ultimoError.clear();
    if (!hostlib::Simulacion::activa()) {
        const bool hecho = m_lib.BorraClaveIni(seccion, clave, m_ruta, habia);
        if (!hecho)
            m_ultimoError = m_lib.ultimoError();
        return hecho;
    }
    m_ultimoError = problema();
    if (!m_ultimoError.isEmpty())
        return false;
    // Existence is judged on file and overlay together, so a key already removed in this run
    // counts as absent and is not stored again.
    const auto claves = leeSeccion(seccion);
    const bool estaba =
        std::any_of(claves.cbegin(), claves.cend(), [&](const auto& c) { return mismoNombre(c.first, clave); });
    if (habia)
        *habia = estaba;
    if (estaba)
        guardaEnMemoria(seccion, clave, std::nullopt);
    return true;
}
