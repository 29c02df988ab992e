#include "FormatoImporte.h"

#include <Error.h>

namespace {

bool sonDigitos(const QString& texto) {
    for (QChar c : texto)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Adds one to a text of decimal digits.
QString masUno(QString digitos) {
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
    QString texto = importe.texto().trimmed();
    bool negativo = false;
    if (texto.startsWith(u'-') || texto.startsWith(u'+')) {
        negativo = texto.startsWith(u'-');
        texto.remove(0, 1);
    }
    const qsizetype punto = texto.indexOf(u'.');
    QString entero = punto < 0 ? texto : texto.left(punto);
    QString fraccion = punto < 0 ? QString() : texto.mid(punto + 1);
    if ((entero.isEmpty() && fraccion.isEmpty()) || !sonDigitos(entero) || !sonDigitos(fraccion))
        throw hostlib::Error(QStringLiteral("El importe '%1' no es un número").arg(importe.texto()));

    fraccion = fraccion.leftJustified(3, u'0');
    QString centavos = (entero.isEmpty() ? QStringLiteral("0") : entero) + fraccion.left(2);
    if (fraccion[2] >= u'5')
        centavos = masUno(centavos);
    while (centavos.size() > 3 && centavos.startsWith(u'0'))
        centavos.remove(0, 1);

    const QString decimales = centavos.right(2);
    const QString unidades = centavos.left(centavos.size() - 2);
    QString agrupado;
    for (qsizetype i = 0; i < unidades.size(); ++i) {
        if (i > 0 && (unidades.size() - i) % 3 == 0)
            agrupado += u',';
        agrupado += unidades[i];
    }
    const bool cero = centavos.count(u'0') == centavos.size();
    return (negativo && !cero ? QStringLiteral("-") : QString()) + agrupado + u'.' + decimales;
}
