#include "Fechas.h"

#include "Conexion.h"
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

// Languages by speakers (first and second language), most first, as the usual world rankings
// give them. When a name means different months in different languages, the reading of the first
// of these languages that uses it is taken, since a marker is more likely written in a language
// more people speak: "lis" and "lip" are November and July in Polish, October and June in Croatian,
// and Polish is read. A name whose languages are none of these is left out.
const QList<QLocale::Language>& lenguasMayores() {
    static const QList<QLocale::Language> lenguas = {
        QLocale::English, QLocale::Chinese, QLocale::Hindi,      QLocale::Spanish,  QLocale::Arabic,
        QLocale::French,  QLocale::Bangla,  QLocale::Portuguese, QLocale::Russian,  QLocale::Indonesian,
        QLocale::Urdu,    QLocale::German,  QLocale::Japanese,   QLocale::Marathi,  QLocale::Telugu,
        QLocale::Turkish, QLocale::Tamil,   QLocale::Vietnamese, QLocale::Korean,   QLocale::Italian,
        QLocale::Persian, QLocale::Thai,    QLocale::Gujarati,   QLocale::Polish,   QLocale::Ukrainian,
        QLocale::Malay,   QLocale::Kannada, QLocale::Dutch,      QLocale::Romanian,
    };
    return lenguas;
}

// Every name and abbreviation of a month in every locale Qt knows, for a marker written under
// a locale other than this machine's. A name that means different months in different languages
// takes the reading of the largest of them (lenguasMayores); when none of them is large, or the
// largest itself uses the name for two months, the name is left out: such a marker cannot be read
// for sure.
const QHash<QString, int>& nombresEnTodasLasLenguas() {
    static const QHash<QString, int> nombres = [] {
        // name -> language -> the months it names there
        QHash<QString, QHash<int, QSet<int>>> lecturas;
        const auto locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
        for (const QLocale& locale : locales) {
            for (int mes = 1; mes <= 12; ++mes) {
                QHash<QString, int> deEste;
                agregaNombres(deEste, locale, mes);
                for (auto it = deEste.cbegin(); it != deEste.cend(); ++it)
                    if (!it.key().isEmpty())
                        lecturas[it.key()][int(locale.language())].insert(mes);
            }
        }
        QHash<QString, int> r;
        for (auto it = lecturas.cbegin(); it != lecturas.cend(); ++it) {
            QSet<int> meses;
            for (const QSet<int>& deLengua : it.value())
                meses.unite(deLengua);
            if (meses.size() == 1) {
                r.insert(it.key(), *meses.cbegin());
                continue;
            }
            for (const QLocale::Language lengua : lenguasMayores()) {
                const auto deLengua = it.value().constFind(int(lengua));
                if (deLengua == it.value().cend())
                    continue;
                if (deLengua->size() == 1)
                    r.insert(it.key(), *deLengua->cbegin());
                break;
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

QString formatoMarcador(const QDate& fecha, Conexion& cnn, const QString& tabla, const QString& columna,
                        const QLocale& locale) {
    const QString marcador = formatoMarcador(fecha, locale);
    if (cnn.comoLoGuarda(tabla, columna, marcador) == marcador)
        return marcador;
    return formatoMarcador(fecha, QLocale(QLocale::Spanish, QLocale::Mexico));
}

} // namespace hostlib::Fechas
