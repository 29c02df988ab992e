/*
 * Reads the status thresholds from the settings file. A blank key keeps its default. A key holding
 * no usable number keeps its default and adds a line to observaciones.
 */
#include "UmbralesDeEstado.h"

#include <optional>
#include <type_traits>

namespace {

// A number within [minimo, maximo] (a comma taken for a decimal point), else nothing.
std::optional<double> numero(const QString& texto, double minimo, double maximo, bool entero) {
    QString t = texto.trimmed();
    // Every comma becomes a point, so "2,5" reads as 2.5.
    t.replace(u',', u'.');
    bool ok = false;
    const double n = t.toDouble(&ok);
    // With entero set, the number must be whole: "2.5" is rejected for a count, and "3.0" is
    // accepted as 3.
    if (!ok || n < minimo || n > maximo || (entero && n != static_cast<double>(static_cast<qint64>(n))))
        return std::nullopt;
    return n;
}

} // namespace

UmbralesDeEstado UmbralesDeEstado::lee(const ArchivoDeAjustes& ajustes) {
    UmbralesDeEstado u;
    // valor is deduced at each call (double, int or qint64), so the cast below fits each field.
    // The note prints valor unchanged, which is the default that is kept.
    const auto toma = [&](const QString& clave, auto& valor, double minimo, double maximo, bool entero) {
        const QString texto = ajustes.lee(seccion, clave);
        if (texto.trimmed().isEmpty())
            return;
        if (const std::optional<double> n = numero(texto, minimo, maximo, entero)) {
            valor = static_cast<std::remove_reference_t<decltype(valor)>>(*n);
            return;
        }
        u.observaciones << QStringLiteral("\"%1\" en la sección [%2] de %3 no vale (\"%4\"; de %5 a %6): se usa %7")
                               .arg(clave, seccion, ajustes.ruta(), texto.trimmed())
                               .arg(minimo)
                               .arg(maximo)
                               .arg(valor);
    };
    toma(claveDiasAviso, u.diasAviso, 0.01, 3650, false);
    toma(claveDiasCritico, u.diasCritico, 0.01, 3650, false);
    toma(claveFallasAviso, u.fallasAviso, 1, 1000, true);
    toma(claveFallasCritico, u.fallasCritico, 1, 1000, true);
    // The minimum of 0 lets filasAviso be switched off.
    toma(claveFilasAviso, u.filasAviso, 0, 1e9, true);
    return u;
}
