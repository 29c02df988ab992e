/*
 * Holds a typed value for SQL parameters and query results: the constructors and the static makers
 * set a Tipo tag beside a QVariant, and every reader switches on that tag. texto gives the
 * server's text form, aVariant what goes out as a parameter, the aX methods convert to a requested
 * kind and raise Error when the value cannot be read as that kind, and desdeVariant maps a
 * QVariant from a query back to a tag. Dates and times are written as fixed-width fields,
 * date-times are held in UTC through deReloj, and decimals keep their exact text and compare after
 * normalizaDecimal.
 */
#include "Valor.h"

#include "Error.h"
#include "TextoDecimal.h"

#include <QLocale>
#include <QRegularExpression>

#include <limits>

namespace hostlib {

namespace {

// Used for parsing, and for formatting only in the fallbacks that agregaCifras cannot serve.
const QString kFecha = QStringLiteral("yyyy-MM-dd");
const QString kHora = QStringLiteral("hh:mm:ss");

bool esDecimalExacto(const QString& t) {
    // The same grammar as TextoDecimal: ASCII digits, an optional sign and point, no exponent and
    // no blanks.
    return TextoDecimal::lee(t).has_value();
}

// Fixed-width numbers for dates and times, as "yyyy-MM-dd" and "hh:mm:ss" give them (years 0..9999).
void agregaCifras(QString& r, int n, int ancho) {
    // Digits are written from right to left: n 7 with ancho 4 gives "0007"; a wider number keeps
    // only its last ancho digits, and the buffer holds at most 8.
    char cifras[8];
    for (int k = ancho - 1; k >= 0; --k) {
        cifras[k] = char('0' + n % 10);
        n /= 10;
    }
    r.append(QLatin1String(cifras, ancho));
}

// "yyyy-MM-dd" and "hh:mm:ss" are both three zero-padded fields around one separator.
QString tresCampos(int a, int anchoA, char16_t separador, int b, int c) {
    QString r;
    // anchoA digits plus two separators and two two-digit fields.
    r.reserve(anchoA + 6);
    agregaCifras(r, a, anchoA);
    r.append(separador);
    agregaCifras(r, b, 2);
    r.append(separador);
    agregaCifras(r, c, 2);
    return r;
}

QString textoDeFecha(const QDate& d) {
    // A year outside 0..9999 does not fit four digits, so QDate's own formatting takes over.
    if (d.year() < 0 || d.year() > 9999)
        return d.toString(kFecha);
    return tresCampos(d.year(), 4, u'-', d.month(), d.day());
}

QString textoDeHora(const QTime& h) {
    // QTime::toString gives an empty text for an invalid time.
    if (!h.isValid())
        return h.toString(kHora);
    return tresCampos(h.hour(), 2, u':', h.minute(), h.second());
}

// "118.50" and "118.5" are the same number: compare without sign noise and trailing zeros.
QString normalizaDecimal(QString t) {
    // Traced: "-007.500" loses its sign, then its trailing zeros ("007.5") and its leading zeros,
    // and ends as "-7.5"; "-0.00" ends as "0", so both zero signs compare equal.
    bool negativo = false;
    if (t.startsWith(u'+') || t.startsWith(u'-')) {
        negativo = t.startsWith(u'-');
        t.remove(0, 1);
    }
    // Trailing zeros are cut only after a point: "100" keeps its zeros.
    if (t.contains(u'.')) {
        while (t.endsWith(u'0'))
            t.chop(1);
        if (t.endsWith(u'.'))
            t.chop(1);
    }
    // Leading zeros go, except the one before a point: "00.5" becomes "0.5".
    while (t.size() > 1 && t.startsWith(u'0') && t.at(1) != u'.')
        t.remove(0, 1);
    // An empty result (from ".0") or a leading point (".5") gets its zero.
    if (t.isEmpty() || t.startsWith(u'.'))
        t.prepend(u'0');
    if (t == QStringLiteral("0"))
        negativo = false;
    return negativo ? u'-' + t : t;
}

// A date-time is kept as the date and the time it shows, in UTC, which has no gaps: the MySQL
// driver hands DATETIME over as local time, where a value in the hour skipped by daylight saving
// does not exist and its QDateTime is invalid, although it still holds the date and the time read.
QDateTime deReloj(const QDateTime& dt) {
    if (!dt.date().isValid() || !dt.time().isValid())
        return {};
    // A value already in UTC is kept as it is; any other is rebuilt from its shown date and time,
    // so a local 02:30 on a night that skips that hour stays 02:30.
    return dt.timeSpec() == Qt::UTC ? dt : QDateTime(dt.date(), dt.time(), Qt::UTC);
}

// "yyyy-MM-dd", "yyyy-MM-dd hh:mm[:ss[.fraction]]" or the same with a T; never through local time
// (and never Qt's ISO reading, which takes 24:00 as midnight).
QDateTime fechaHoraDeTexto(const QString& t) {
    // An hour of 24 passes the pattern but makes QTime invalid, so such a text is refused instead
    // of rolling over to the next day.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,9}))?)?)?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return {};
    const QDate d = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime h(0, 0);
    if (m.hasCaptured(2)) {
        // QTime keeps milliseconds: finer digits are cut, as the driver cuts them.
        const int ms = m.hasCaptured(5) ? (m.captured(5) + QStringLiteral("00")).left(3).toInt() : 0;
        h = QTime(m.captured(2).toInt(), m.captured(3).toInt(), m.hasCaptured(4) ? m.captured(4).toInt() : 0, ms);
    }
    return d.isValid() && h.isValid() ? QDateTime(d, h, Qt::UTC) : QDateTime();
}

QString nombreTipo(Valor::Tipo t) {
    // Words for error messages only.
    switch (t) {
    case Valor::Tipo::Nulo:
        return QStringLiteral("NULL");
    case Valor::Tipo::Entero:
        return QStringLiteral("entero");
    case Valor::Tipo::Decimal:
        return QStringLiteral("decimal");
    case Valor::Tipo::Real:
        return QStringLiteral("real");
    case Valor::Tipo::Texto:
        return QStringLiteral("texto");
    case Valor::Tipo::Fecha:
        return QStringLiteral("fecha");
    case Valor::Tipo::Hora:
        return QStringLiteral("hora");
    case Valor::Tipo::FechaHora:
        return QStringLiteral("fecha y hora");
    case Valor::Tipo::PorOmision:
        return QStringLiteral("por omisión");
    }
    return {};
}

} // namespace

// A Texto always holds a non-null string; a missing value uses the Nulo default instead.
Valor::Valor(const QString& texto) : m_tipo(Tipo::Texto), m_dato(texto.isNull() ? QStringLiteral("") : texto) {}
Valor::Valor(const char* texto) : Valor(QString::fromUtf8(texto)) {}
Valor::Valor(qint64 entero) : m_tipo(Tipo::Entero), m_dato(entero) {}
// Widened so that every Entero holds a qint64.
Valor::Valor(int entero) : m_tipo(Tipo::Entero), m_dato(qint64(entero)) {}
Valor::Valor(double real) : m_tipo(Tipo::Real), m_dato(real) {}
Valor::Valor(const QDate& fecha) : m_tipo(Tipo::Fecha), m_dato(fecha) {}
Valor::Valor(const QTime& hora) : m_tipo(Tipo::Hora), m_dato(hora) {}
Valor::Valor(const QDateTime& fechaHora) : m_tipo(Tipo::FechaHora), m_dato(deReloj(fechaHora)) {}

Valor Valor::decimal(const QString& textoExacto) {
    const QString t = textoExacto.trimmed();
    // The trimmed text is what is checked and kept: " 118.50 " keeps "118.50", while "1e3" or
    // "1,5" raise Error.
    if (!esDecimalExacto(t))
        throw Error(QStringLiteral("\"%1\" no es un número decimal").arg(textoExacto));
    Valor v;
    v.m_tipo = Tipo::Decimal;
    v.m_dato = t;
    return v;
}

Valor Valor::porOmision() {
    // Carries no data: texto() gives an empty text and aVariant a null QVariant, as for Nulo,
    // while operator== keeps the two apart.
    Valor v;
    v.m_tipo = Tipo::PorOmision;
    return v;
}

QString Valor::texto() const {
    switch (m_tipo) {
    case Tipo::Nulo:
    case Tipo::PorOmision:
        return QStringLiteral("");
    case Tipo::Entero:
        return QString::number(m_dato.toLongLong());
    case Tipo::Decimal:
    case Tipo::Texto:
        // Always held as a QString (see the constructors); read without QVariant's conversion machinery.
        return *static_cast<const QString*>(m_dato.constData());
    case Tipo::Real:
        // Fixed notation with the fewest digits that read back as the same double: 0.1 gives
        // "0.1", with no exponent.
        return QString::number(m_dato.toDouble(), 'f', QLocale::FloatingPointShortest);
    case Tipo::Fecha: {
        const QDate d = m_dato.toDate();
        // An invalid date is written as MySQL's zero date.
        return d.isValid() ? textoDeFecha(d) : QStringLiteral("0000-00-00");
    }
    case Tipo::Hora:
        return textoDeHora(m_dato.toTime());
    case Tipo::FechaHora: {
        const QDateTime dt = m_dato.toDateTime();
        return dt.isValid() ? textoDeFecha(dt.date()) + u' ' + textoDeHora(dt.time())
                            : QStringLiteral("0000-00-00 00:00:00");
    }
    }
    return {};
}

static Error noConvierte(const Valor& v, const QString& aQue) {
    // The message names the value's kind and its text as texto() gives it.
    return Error(
        QStringLiteral("El valor %1 \"%2\" no se puede convertir a %3").arg(nombreTipo(v.tipo()), v.texto(), aQue));
}

qint64 Valor::aEntero() const {
    switch (m_tipo) {
    case Tipo::Entero:
        return m_dato.toLongLong();
    case Tipo::Decimal:
    case Tipo::Texto: {
        // Blanks are trimmed first: " 42 " gives 42; "10.00" fails toLongLong but normalizes to
        // "10" and gives 10, while "10.5" keeps its point and raises.
        QString t = m_dato.toString().trimmed();
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (ok)
            return n;
        // A DECIMAL without fraction ("10.00") is a whole number; "10.5" is not, and is never
        // silently cut.
        if (esDecimalExacto(t)) {
            const QString norm = normalizaDecimal(t);
            if (!norm.contains(u'.')) {
                const qint64 m = norm.toLongLong(&ok);
                if (ok)
                    return m;
            }
        }
        break;
    }
    case Tipo::Real: {
        const double d = m_dato.toDouble();
        // Only a double with no fraction inside about ±9.2e18 converts: 3.0 gives 3, 3.5 raises.
        if (d == double(qint64(d)) && d >= -9.2e18 && d <= 9.2e18)
            return qint64(d);
        break;
    }
    default:
        break;
    }
    throw noConvierte(*this, QStringLiteral("número entero"));
}

qint32 Valor::aEntero32() const {
    // Same conversions as aEntero, then a range check: 3000000000 raises instead of wrapping.
    const qint64 n = aEntero();
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw Error(QStringLiteral("El número %1 no cabe en un entero de 32 bits").arg(n));
    return qint32(n);
}

double Valor::aReal() const {
    switch (m_tipo) {
    case Tipo::Entero:
        return double(m_dato.toLongLong());
    case Tipo::Real:
        return m_dato.toDouble();
    case Tipo::Decimal:
    case Tipo::Texto: {
        bool ok = false;
        const double d = m_dato.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
        break;
    }
    default:
        break;
    }
    throw noConvierte(*this, QStringLiteral("número"));
}

QDate Valor::aFecha() const {
    switch (m_tipo) {
    case Tipo::Fecha:
        return m_dato.toDate();
    case Tipo::FechaHora: {
        const QDateTime dt = m_dato.toDateTime();
        return dt.isValid() ? dt.date() : QDate();
    }
    case Tipo::Texto: {
        const QString t = m_dato.toString().trimmed();
        // The first ten characters must be a date, followed by nothing, a blank or a T;
        // "yyyy-MM-dd hh:mm" gives its date and ignores the time, while a date followed by any
        // other character raises.
        const QDate d = QDate::fromString(t.left(10), kFecha);
        if (d.isValid() && (t.size() == 10 || t.at(10) == u' ' || t.at(10) == u'T'))
            return d;
        break;
    }
    default:
        break;
    }
    throw noConvierte(*this, QStringLiteral("fecha"));
}

QTime Valor::aHora() const {
    switch (m_tipo) {
    case Tipo::Hora:
        return m_dato.toTime();
    case Tipo::FechaHora:
        return m_dato.toDateTime().time();
    case Tipo::Texto: {
        const QString t = m_dato.toString().trimmed();
        // Tried in order: "hh:mm:ss", then a form that admits a one-digit hour, then hours and
        // minutes only.
        QTime h = QTime::fromString(t, kHora);
        if (!h.isValid())
            h = QTime::fromString(t, QStringLiteral("h:mm:ss"));
        if (!h.isValid())
            h = QTime::fromString(t, QStringLiteral("hh:mm"));
        if (h.isValid())
            return h;
        break;
    }
    default:
        break;
    }
    throw noConvierte(*this, QStringLiteral("hora"));
}

QDateTime Valor::aFechaHora() const {
    switch (m_tipo) {
    case Tipo::FechaHora:
        return m_dato.toDateTime();
    case Tipo::Fecha: {
        const QDate d = m_dato.toDate();
        // A date becomes midnight UTC; an invalid date gives a null QDateTime, not an error.
        return d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime();
    }
    case Tipo::Texto: {
        const QDateTime dt = fechaHoraDeTexto(m_dato.toString().trimmed());
        if (dt.isValid())
            return dt;
        break;
    }
    default:
        break;
    }
    throw noConvierte(*this, QStringLiteral("fecha y hora"));
}

QVariant Valor::aVariant() const {
    switch (m_tipo) {
    case Tipo::Nulo:
    case Tipo::PorOmision:
        return QVariant();
    case Tipo::Entero:
        return QVariant(qlonglong(m_dato.toLongLong()));
    case Tipo::Real:
        return QVariant(m_dato.toDouble());
    case Tipo::Decimal:
    case Tipo::Texto:
        return QVariant(m_dato.toString());
    // Dates and times travel as their text: the server reads it exactly, with no time zone or
    // client-side date conversion in between.
    case Tipo::Fecha:
        // An invalid date, time or date-time goes out as NULL rather than as the zero text texto()
        // would give.
        return m_dato.toDate().isValid() ? QVariant(texto()) : QVariant();
    case Tipo::Hora:
        return m_dato.toTime().isValid() ? QVariant(texto()) : QVariant();
    case Tipo::FechaHora:
        return m_dato.toDateTime().isValid() ? QVariant(texto()) : QVariant();
    }
    return {};
}

Valor Valor::desdeVariant(const QVariant& v) {
    // An invalid QVariant and a null one both become Nulo.
    if (!v.isValid() || v.isNull())
        return Valor();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return Valor(qint64(v.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return Valor(qint64(v.toLongLong()));
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Above qint64's maximum the number becomes a Decimal of its digits, so it never wraps to
        // a negative.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return Valor::decimal(QString::number(u));
        return Valor(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return Valor(v.toDouble());
    case QMetaType::QDate:
        return Valor(v.toDate());
    case QMetaType::QTime:
        return Valor(v.toTime());
    case QMetaType::QDateTime:
        return Valor(v.toDateTime());
    case QMetaType::QByteArray:
        // Bytes are read as UTF-8 text; anything without a case of its own goes through
        // QVariant::toString.
        return Valor(QString::fromUtf8(v.toByteArray()));
    case QMetaType::QString:
        // Most of what a query gives; taken as it is rather than through QVariant's conversions.
        return Valor(*static_cast<const QString*>(v.constData()));
    default:
        return Valor(v.toString());
    }
}

bool Valor::operator==(const Valor& otro) const {
    // Different tags never compare equal, so Entero 5 and Decimal "5" differ; decimals compare
    // normalized, dates and times by their text, the rest as QVariants.
    if (m_tipo != otro.m_tipo)
        return false;
    switch (m_tipo) {
    case Tipo::Nulo:
    case Tipo::PorOmision:
        return true;
    case Tipo::Decimal:
        return normalizaDecimal(m_dato.toString()) == normalizaDecimal(otro.m_dato.toString());
    case Tipo::Fecha:
    case Tipo::Hora:
    case Tipo::FechaHora:
        return texto() == otro.texto();
    default:
        return m_dato == otro.m_dato;
    }
}

} // namespace hostlib
