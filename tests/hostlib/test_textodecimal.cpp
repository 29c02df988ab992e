// The one reading of a decimal number's text.
#include <TextoDecimal.h>

#include <ImprimeTextos.h>

#include <QList>

#include <gtest/gtest.h>

namespace {

// Each case gives the text and whether it reads; a valid reading splits into sign, integer digits
// and fraction digits, and either digit part may be empty, as "+.5" and "5." show, while "." alone
// is rejected.
TEST(TextoDecimal, SignoEnterosYFraccion) {
    struct Caso {
        QString texto;
        bool valido;
        bool negativo;
        QString enteros, fraccion;
    };
    const QList<Caso> casos = {
        {QStringLiteral("118.50"), true, false, QStringLiteral("118"), QStringLiteral("50")},
        {QStringLiteral("-0.1"), true, true, QStringLiteral("0"), QStringLiteral("1")},
        {QStringLiteral("+.5"), true, false, QString(), QStringLiteral("5")},
        {QStringLiteral("5."), true, false, QStringLiteral("5"), QString()},
        {QStringLiteral("."), false, false, {}, {}},
        {QString(), false, false, {}, {}},
        {QStringLiteral("-"), false, false, {}, {}},
        {QStringLiteral(" 1"), false, false, {}, {}},
        {QStringLiteral("1.2.3"), false, false, {}, {}},
        {QStringLiteral("1e3"), false, false, {}, {}},
        {QStringLiteral("+-1"), false, false, {}, {}},
        {QStringLiteral("١٢"), false, false, {}, {}}, // other scripts' digits
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(qPrintable(c.texto));
        const auto d = hostlib::TextoDecimal::lee(c.texto);
        // A mismatch here stops the whole test; invalid texts then skip the field checks because
        // they carry no parts.
        ASSERT_EQ(d.has_value(), c.valido);
        if (!d)
            continue;
        EXPECT_EQ(d->negativo, c.negativo);
        // An absent part is expected as an empty QString, so "+.5" must yield no integer digits at
        // all.
        EXPECT_EQ(d->enteros.toString(), c.enteros);
        EXPECT_EQ(d->fraccion.toString(), c.fraccion);
    }
}

} // namespace
