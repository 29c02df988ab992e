#include "Fechas.h"

#include "Error.h"

#include <QRegularExpression>
#include <QStringList>

namespace hostlib::Fechas {

namespace {

// Full month names in the languages the markers have been written in; an abbreviation is any
// start of one of them of at least three letters ("dic", "sept", "Dec").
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

QString sinPunto(QString t) {
    t = t.toLower();
    while (t.endsWith(u'.'))
        t.chop(1);
    return t;
}

int mesDe(const QString& palabra) {
    const QString p = sinPunto(palabra);
    if (p.size() < 3)
        return 0;
    const auto& meses = nombresDeMeses();
    for (int m = 0; m < meses.size(); ++m)
        for (const QString& nombre : meses.at(m))
            if (nombre.startsWith(p))
                return m + 1;
    // A marker written under another language: the current locale's own names.
    const QLocale local;
    for (int m = 1; m <= 12; ++m) {
        if (sinPunto(local.monthName(m, QLocale::ShortFormat)) == p ||
            sinPunto(local.standaloneMonthName(m, QLocale::ShortFormat)) == p ||
            sinPunto(local.monthName(m, QLocale::LongFormat)) == p)
            return m;
    }
    return 0;
}

} // namespace

QDate aFecha(const QString& texto, const QString& clave) {
    const QString t = texto.trimmed();
    static const QRegularExpression conMes(QStringLiteral("^(\\d{1,2})/([^/\\d\\s]+)/(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})([ T].*)?$"));
    QDate fecha;
    if (const auto m = conMes.match(t); m.hasMatch()) {
        const int mes = mesDe(m.captured(2));
        if (mes > 0)
            fecha = QDate(m.captured(3).toInt(), mes, m.captured(1).toInt());
    } else if (const auto m = iso.match(t); m.hasMatch()) {
        fecha = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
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
