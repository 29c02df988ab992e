#include "Literales.h"

#include "Error.h"
#include "Utilerias.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>

namespace hostlib {

QString Literales::literal(const Valor& valor) {
    QString r;
    agregaLiteral(r, valor);
    return r;
}

void Literales::agregaLiteral(QString& r, const Valor& valor) {
    switch (valor.tipo()) {
    case Valor::Tipo::Nulo:
        r += QLatin1String("NULL");
        return;
    case Valor::Tipo::PorOmision:
        r += QLatin1String("DEFAULT");
        return;
    case Valor::Tipo::Entero:
        r += QString::number(valor.aEntero());
        return;
    case Valor::Tipo::Real:
        // The shortest text that reads back as the same double: 1.005 stays 1.005, as a bound value would.
        r += QString::number(valor.aReal(), 'g', QLocale::FloatingPointShortest);
        return;
    case Valor::Tipo::Fecha:
    case Valor::Tipo::Hora:
    case Valor::Tipo::FechaHora:
        if (valor.aVariant().isNull()) {
            r += QLatin1String("NULL");
            return;
        }
        break;
    default:
        break;
    }
    // Decimals travel as their exact text, which the server converts without rounding.
    agregaTexto(r, valor.texto());
}

// Appends the text as a quoted literal, escaped as escapaLiteral escapes it; most texts need no
// escape at all and are copied whole.
void Literales::agregaTexto(QString& r, const QString& texto) {
    r += u'\'';
    bool limpio = true;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u == 0 || u == u'\n' || u == u'\r' || u == u'\\' || u == u'\'' || u == u'"' || u == 0x1A) {
            limpio = false;
            break;
        }
    }
    r += limpio ? texto : escapaLiteral(texto);
    r += u'\'';
}

QString Literales::conValores(const QString& sql, const QList<Valor>& valores) {
    QString r;
    r.reserve(sql.size() + 16 * valores.size());
    qsizetype siguiente = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies sql[i] up to and including the end of a quoted text or name opened at i.
    const auto citado = [&](QChar comilla) {
        r += sql.at(i++);
        while (i < n) {
            const QChar c = sql.at(i);
            r += c;
            ++i;
            if (c == u'\\' && comilla != u'`' && i < n) {
                r += sql.at(i++);
            } else if (c == comilla) {
                if (i < n && sql.at(i) == comilla) // a doubled quote stands for itself
                    r += sql.at(i++);
                else
                    return;
            }
        }
    };
    const auto hastaFinDeLinea = [&] {
        while (i < n && sql.at(i) != u'\n')
            r += sql.at(i++);
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar sig = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            citado(c);
        } else if (c == u'#' || (c == u'-' && sig == u'-' && (i + 2 >= n || sql.at(i + 2).isSpace()))) {
            hastaFinDeLinea();
        } else if (c == u'/' && sig == u'*' &&
                   !(i + 2 < n &&
                     (sql.at(i + 2) == u'!' || (sql.at(i + 2) == u'M' && i + 3 < n && sql.at(i + 3) == u'!')))) {
            // A comment, but not the server's executable /*! ... */ or /*M! ... */, whose text is code.
            const qsizetype fin = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype hasta = fin < 0 ? n : fin + 2;
            r += QStringView(sql).mid(i, hasta - i);
            i = hasta;
        } else if (c == u'?') {
            if (siguiente >= valores.size())
                throw Error(QStringLiteral("La sentencia tiene más marcas '?' que los %1 valores dados\nSentencia: %2")
                                .arg(valores.size())
                                .arg(sql));
            agregaLiteral(r, valores.at(siguiente++));
            ++i;
        } else {
            r += c;
            ++i;
        }
    }
    if (siguiente != valores.size())
        throw Error(QStringLiteral("La sentencia tiene %1 marcas '?' para %2 valores\nSentencia: %3")
                        .arg(siguiente)
                        .arg(valores.size())
                        .arg(sql));
    return r;
}

QString Literales::lista(const QList<Valor>& valores) {
    if (valores.isEmpty())
        return QStringLiteral("(NULL)");
    QStringList partes;
    partes.reserve(valores.size());
    for (const Valor& v : valores)
        partes << literal(v);
    return u'(' + partes.join(u',') + u')';
}

QString Literales::identificador(const QString& nombre, const QString& que) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!re.match(nombre).hasMatch())
        throw Error(QStringLiteral("Nombre de %1 no válido: \"%2\"").arg(que, nombre));
    return nombre;
}

} // namespace hostlib
