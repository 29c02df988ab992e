#include "Fechas.h"

#include "Error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace hostlib::Fechas {

namespace {

// Full month names in the languages the markers have mostly been written in; an abbreviation is
// any start of one of them of at least three letters ("dic", "sept", "Dec").
const QList<QStringList>& nombresDeMeses() {
    static const QList<QStringList> meses = {
        {QStringLiteral("enero"), QStringLiteral("january")},
        {QStringLiteral("febrero"), QStringLiteral("february")},
        {QStringLiteral("marzo"), QStringLiteral("march")},
        {QStringLiteral("abril"), QStringLiteral("april")},
        {QStringLiteral("mayo"), QStringLiteral("may")},
        {QStringLiteral("junio"), QStringLiteral("june")},
        {QStringLiteral("julio"), QStringLiteral("july")},
        {QStringLiteral("agosto"), QStringLiteral("august")},
        {QStringLiteral("septiembre"), QStringLiteral("setiembre"), QStringLiteral("september")},
        {QStringLiteral("octubre"), QStringLiteral("october")},
        {QStringLiteral("noviembre"), QStringLiteral("november")},
        {QStringLiteral("diciembre"), QStringLiteral("december")},
    };
    return meses;
}

// Case, dots, blanks and the kind of apostrophe vary between a locale's versions and the way a
// person types the month: none of them tells months apart.
QString normaliza(const QString& palabra) {
    QString t = palabra.toCaseFolded();
    t.remove(u'.');
    t.replace(u'\u2019', u'\'');
    return t.simplified();
}

void agregaNombres(QHash<QString, int>& nombres, const QLocale& locale, int mes) {
    // Not the narrow names: one letter stands for several months.
    for (const QLocale::FormatType formato : {QLocale::ShortFormat, QLocale::LongFormat}) {
        nombres.insert(normaliza(locale.monthName(mes, formato)), mes);
        nombres.insert(normaliza(locale.standaloneMonthName(mes, formato)), mes);
    }
}

// Every name and abbreviation of a month in every locale Qt knows, for a marker written under
// a locale other than this machine's. A name that means different months in different locales
// is left out: such a marker cannot be read for sure.
const QHash<QString, int>& nombresEnTodasLasLenguas() {
    static const QHash<QString, int> nombres = [] {
        QHash<QString, int> r;
        QSet<QString> ambiguos;
        const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : locales) {
            for (int mes = 1; mes <= 12; ++mes) {
                QHash<QString, int> deEste;
                agregaNombres(deEste, locale, mes);
                for (auto it = deEste.cbegin(); it != deEste.cend(); ++it) {
                    if (it.key().isEmpty() || ambiguos.contains(it.key()))
                        continue;
                    const auto previo = r.constFind(it.key());
                    if (previo == r.cend()) {
                        r.insert(it.key(), mes);
                    } else if (previo.value() != mes) {
                        r.remove(it.key());
                        ambiguos.insert(it.key());
                    }
                }
            }
        }
        return r;
    }();
    return nombres;
}

int mesDe(const QString& palabra) {
    const QString p = normaliza(palabra);
    if (p.isEmpty())
        return 0;
    // The locale of this machine first: it most likely wrote the marker.
    QHash<QString, int> locales;
    const QLocale local;
    for (int m = 1; m <= 12; ++m)
        agregaNombres(locales, local, m);
    if (const auto m = locales.constFind(p); m != locales.cend())
        return m.value();
    // Spanish or English: the start of one month's name. "ma" starts March and May alike, and no
    // other language may settle which.
    QSet<int> empiezan;
    const auto& meses = nombresDeMeses();
    for (int m = 0; m < meses.size(); ++m)
        for (const QString& nombre : meses.at(m))
            if (nombre.startsWith(p))
                empiezan.insert(m + 1);
    if (empiezan.size() > 1 && p.size() < 3)
        return 0;
    if (p.size() >= 3 && !empiezan.isEmpty())
        return *empiezan.cbegin();
    return nombresEnTodasLasLenguas().value(p, 0);
}

} // namespace

QDate aFecha(const QString& texto, const QString& clave) {
    const QString t = texto.trimmed();
    static const QRegularExpression diaPrimero(QStringLiteral("^(\\d{1,2})/([^/]+)/(\\d{4})$"));
    static const QRegularExpression anoPrimero(
        QStringLiteral("^(\\d{4})(?:-(\\d{1,2})-(\\d{1,2})(?:[ T].*)?|/(\\d{1,2})/(\\d{1,2}))$"));
    static const QRegularExpression numero(QStringLiteral("^\\d{1,2}$"));
    QDate fecha;
    if (const auto m = diaPrimero.match(t); m.hasMatch()) {
        const QString mes = m.captured(2).trimmed();
        const int n = numero.match(mes).hasMatch() ? mes.toInt() : mesDe(mes);
        if (n >= 1 && n <= 12)
            fecha = QDate(m.captured(3).toInt(), n, m.captured(1).toInt());
    } else if (const auto m = anoPrimero.match(t); m.hasMatch()) {
        const int mes = m.hasCaptured(2) ? m.captured(2).toInt() : m.captured(4).toInt();
        const int dia = m.hasCaptured(3) ? m.captured(3).toInt() : m.captured(5).toInt();
        fecha = QDate(m.captured(1).toInt(), mes, dia);
    }
    if (!fecha.isValid())
        throw Error(QStringLiteral("El valor de %1 no es una fecha: \"%2\"").arg(clave, texto));
    return fecha;
}

QString formatoMarcador(const QDate& fecha, const QLocale& locale) {
    return QStringLiteral("%1/%2/%3")
        .arg(fecha.day(), 2, 10, QLatin1Char('0'))
        .arg(locale.monthName(fecha.month(), QLocale::ShortFormat))
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

} // namespace hostlib::Fechas
