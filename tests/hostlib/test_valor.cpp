// Conversions of column values: what converts exactly, and what is refused instead of guessed.
#include <Error.h>
#include <Valor.h>

#include <gtest/gtest.h>

#include <optional>

using namespace hostlib;

namespace {

// Turns Qt text into a std::string so gtest can print it in traces and failure messages.
std::string s(const QString& t) {
    return t.toStdString();
}

// Each case pairs a value with the whole number aEntero must give, or none when it must throw
// Error. Text is trimmed, so " 345 " gives 345. A decimal or double converts only without a
// fraction: "10.00" and 3.0 convert, while "10.5" and 2.5 throw. Empty text, null and a date are
// refused.
TEST(Valor, WholeNumbersAreNeverGuessed) {
    const QList<QPair<Valor, std::optional<qint64>>> casos = {
        {Valor(42), 42},
        {Valor(QStringLiteral(" 345 ")), 345},
        {Valor::decimal(QStringLiteral("10.00")), 10},
        {Valor::decimal(QStringLiteral("-7")), -7},
        {Valor(3.0), 3},
        {Valor::decimal(QStringLiteral("10.5")), std::nullopt},
        {Valor(2.5), std::nullopt},
        {Valor(QStringLiteral("12abc")), std::nullopt},
        {Valor(QString()), std::nullopt},
        {Valor(), std::nullopt},
        {Valor(QDate(2026, 1, 1)), std::nullopt},
    };
    for (const auto& [valor, esperado] : casos) {
        // The value's text labels the iteration, so a failing case in the loop can be told apart.
        SCOPED_TRACE(s(valor.texto()));
        if (esperado)
            EXPECT_EQ(valor.aEntero(), *esperado);
        else
            EXPECT_THROW(valor.aEntero(), Error);
    }
    // 2147483647 is the largest signed 32-bit value. aEntero32 returns it, and one more throws
    // instead of wrapping.
    EXPECT_EQ(Valor(qint64(2147483647)).aEntero32(), 2147483647);
    EXPECT_THROW(Valor(qint64(2147483648)).aEntero32(), Error);
}

TEST(Valor, DecimalsKeepTheirTextAndCompareByValue) {
    EXPECT_EQ(Valor::decimal(QStringLiteral("118.50")).texto(), QStringLiteral("118.50"));
    // Decimal equality compares the number while texto keeps the digits as given. "118.50" equals
    // "118.5", and "-0.0" equals "0".
    EXPECT_EQ(Valor::decimal(QStringLiteral("118.50")), Valor::decimal(QStringLiteral("118.5")));
    EXPECT_EQ(Valor::decimal(QStringLiteral("-0.0")), Valor::decimal(QStringLiteral("0")));
    // Parsed as doubles these two texts give the same number. Their staying unequal shows decimals
    // are not compared through double.
    EXPECT_FALSE(Valor::decimal(QStringLiteral("0.1")) == Valor::decimal(QStringLiteral("0.10000000000000001")));
    EXPECT_FALSE(Valor::decimal(QStringLiteral("1")) == Valor(1)) << "kinds differ";
    EXPECT_EQ(Valor::decimal(QStringLiteral("0.1")).aVariant().toString(), QStringLiteral("0.1"));
    // decimal accepts only digits with an optional sign and one point. Empty text, an exponent, a
    // comma, letters or a second point all throw.
    for (const char* malo : {"", "1e5", "1,5", "abc", "1.2.3"})
        EXPECT_THROW(Valor::decimal(QString::fromLatin1(malo)), Error) << malo;
    // A double's text shows 0.1 as "0.1", and aReal returns the stored double exactly.
    EXPECT_EQ(Valor(0.1).texto(), QStringLiteral("0.1"));
    EXPECT_EQ(Valor(1.0 / 3).aReal(), 1.0 / 3);
}

TEST(Valor, NullIsNotEmptyText) {
    EXPECT_TRUE(Valor().esNulo());
    EXPECT_FALSE(Valor(QString()).esNulo());
    // Null and empty text differ in esNulo, in equality and in aVariant. A string-typed QVariant
    // built from its meta type alone comes in through desdeVariant as Nulo.
    EXPECT_FALSE(Valor() == Valor(QString()));
    EXPECT_TRUE(Valor().aVariant().isNull());
    EXPECT_FALSE(Valor(QString()).aVariant().isNull());
    EXPECT_EQ(Valor::desdeVariant(QVariant(QMetaType(QMetaType::QString))).tipo(), Valor::Tipo::Nulo);
}

// Texts convert only in the ISO year-month-day and hour:minute:second forms. aFecha takes the date
// part of a date-time text, and a date given to aFechaHora becomes midnight UTC.
TEST(Valor, DatesAndTimesFromTheirKindsAndTexts) {
    EXPECT_EQ(Valor(QStringLiteral("2026-12-12")).aFecha(), QDate(2026, 12, 12));
    EXPECT_EQ(Valor(QStringLiteral("2026-12-12 08:30:00")).aFecha(), QDate(2026, 12, 12));
    EXPECT_EQ(Valor(QDateTime(QDate(2026, 12, 12), QTime(8, 30))).aHora(), QTime(8, 30));
    EXPECT_EQ(Valor(QStringLiteral("08:30:05")).aHora(), QTime(8, 30, 5));
    EXPECT_EQ(Valor(QDate(2026, 12, 12)).aFechaHora(), QDateTime(QDate(2026, 12, 12), QTime(0, 0), Qt::UTC));
    EXPECT_THROW(Valor(QStringLiteral("12/12/2026")).aFecha(), Error);
    EXPECT_THROW(Valor(QStringLiteral("2026-12-12x")).aFecha(), Error);
    EXPECT_THROW(Valor().aFecha(), Error);
    EXPECT_THROW(Valor(QStringLiteral("25:00:00")).aHora(), Error);
    // A 'T' separator is accepted, and ".5" seconds become 500 milliseconds.
    EXPECT_EQ(Valor(QStringLiteral("2026-08-31T23:59:59.5")).aFechaHora(),
              QDateTime(QDate(2026, 8, 31), QTime(23, 59, 59, 500), Qt::UTC));
    // Hour 24, minute 60, trailing text and February 30 are refused rather than rolled over into a
    // valid time.
    for (const char* malo : {"2026-08-31 24:00:00", "2026-08-31 23:60", "2026-08-31x", "2026-02-30 10:00:00"})
        EXPECT_THROW(Valor(QString::fromLatin1(malo)).aFechaHora(), Error) << malo;

    // A zero date: still a date, but not a valid one, and never written back as one.
    const Valor cero(QDate{});
    EXPECT_EQ(cero.tipo(), Valor::Tipo::Fecha);
    EXPECT_FALSE(cero.aFecha().isValid());
    // texto shows the zero-date form, while aVariant gives null.
    EXPECT_EQ(cero.texto(), QStringLiteral("0000-00-00"));
    EXPECT_TRUE(cero.aVariant().isNull());
}

TEST(Valor, ErrorsShowTheValue) {
    try {
        // FAIL is reached only if aEntero returns. The catch then checks that the message quotes
        // the text that failed.
        Valor(QStringLiteral("doce")).aEntero();
        FAIL();
    } catch (const Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("doce"))) << s(e.mensaje());
    }
}

} // namespace
