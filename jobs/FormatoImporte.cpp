/*
 * Formats an amount by working on its decimal digits as text rather than as a number. The integer
 * digits and the first two fraction digits become a count of cents, and the third fraction digit
 * rounds it. The sign is added back only at the end.
 */
#include "FormatoImporte.h"

#include <Error.h>
#include <TextoDecimal.h>

namespace {

// Adds one to a text of decimal digits.
QString masUno(QString digitos) {
    // Carries from the right, so "199" becomes "200"; all nines grow a digit, so "99" becomes
    // "100".
    for (qsizetype i = digitos.size() - 1; i >= 0; --i) {
        if (digitos[i] != u'9') {
            digitos[i] = QChar(digitos[i].unicode() + 1);
            return digitos;
        }
        digitos[i] = u'0';
    }
    return QStringLiteral("1") + digitos;
}

} // namespace

QString FormatoImporte(const hostlib::Valor& importe) {
    const QString texto = importe.texto().trimmed();
    const std::optional<hostlib::TextoDecimal> numero = hostlib::TextoDecimal::lee(texto);
    if (!numero)
        throw hostlib::Error(QStringLiteral("El importe '%1' no es un número").arg(importe.texto()));
    const bool negativo = numero->negativo;
    // Padded to three digits so that fraccion[2] exists; ".5" becomes "500".
    const QString fraccion = numero->fraccion.toString().leftJustified(3, u'0');
    QString centavos = (numero->enteros.isEmpty() ? QStringLiteral("0") : numero->enteros.toString()) + fraccion.left(2);
    if (fraccion[2] >= u'5')
        centavos = masUno(centavos);
    // Keeps at least three digits so a units digit stays; 0.005 gives "000", then "001", then
    // "0.01".
    while (centavos.size() > 3 && centavos.startsWith(u'0'))
        centavos.remove(0, 1);

    const QString decimales = centavos.right(2);
    const QString unidades = centavos.left(centavos.size() - 2);
    QString agrupado;
    for (qsizetype i = 0; i < unidades.size(); ++i) {
        // Puts a comma wherever the digits left are a multiple of three: "1234567" becomes
        // "1,234,567".
        if (i > 0 && (unidades.size() - i) % 3 == 0)
            agrupado += u',';
        agrupado += unidades[i];
    }
    // Keeps an amount that rounds to zero from showing as "-0.00".
    const bool cero = centavos.count(u'0') == centavos.size();
    return (negativo && !cero ? QStringLiteral("-") : QString()) + agrupado + u'.' + decimales;
}
