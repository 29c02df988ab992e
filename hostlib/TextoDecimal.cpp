#include "TextoDecimal.h"

namespace hostlib {

std::optional<TextoDecimal> TextoDecimal::lee(QStringView t) {
    // By hand rather than with a regular expression: every DECIMAL read goes through here.
    TextoDecimal d;
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        d.negativo = t.at(i++) == u'-';
    const auto digitos = [&] {
        const qsizetype desde = i;
        while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9')
            ++i;
        return t.mid(desde, i - desde);
    };
    d.enteros = digitos();
    if (i < t.size() && t.at(i) == u'.') {
        ++i;
        d.fraccion = digitos();
    }
    if (i != t.size() || (d.enteros.isEmpty() && d.fraccion.isEmpty()))
        return std::nullopt;
    return d;
}

} // namespace hostlib
