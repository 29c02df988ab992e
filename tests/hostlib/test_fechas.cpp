// Date markers read back whatever language wrote them, and anything else is refused by name.
#include <Error.h>
#include <Fechas.h>

#include <gtest/gtest.h>

using namespace hostlib;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

TEST(Fechas, MarkerFormsReadBack) {
    const QList<QPair<QString, QDate>> casos = {
        {QStringLiteral("12/dic./2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/dic/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/Dec/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("03/ENE/2026"), QDate(2026, 1, 3)},
        {QStringLiteral("3/Jan./2026"), QDate(2026, 1, 3)},
        {QStringLiteral("01/sept/2026"), QDate(2026, 9, 1)},
        {QStringLiteral("01/Sep/2026"), QDate(2026, 9, 1)},
        {QStringLiteral("15/set./2026"), QDate(2026, 9, 15)},
        {QStringLiteral("30/abr/2026"), QDate(2026, 4, 30)},
        {QStringLiteral("17/Aug/2026"), QDate(2026, 8, 17)},
        {QStringLiteral("17/ago/2026"), QDate(2026, 8, 17)},
        {QStringLiteral("29/feb/2028"), QDate(2028, 2, 29)},
        {QStringLiteral("2026-12-01"), QDate(2026, 12, 1)},
        {QStringLiteral("2026-12-01 13:45:00"), QDate(2026, 12, 1)},
        {QStringLiteral(" 2026-12-01 "), QDate(2026, 12, 1)},
    };
    for (const auto& [texto, fecha] : casos) {
        SCOPED_TRACE(s(texto));
        EXPECT_EQ(Fechas::aFecha(texto, QStringLiteral("UFS_Quirolan")), fecha);
    }
}

TEST(Fechas, AnythingElseIsRefusedNamingKeyAndValue) {
    const QStringList malos = {QString(),
                               QStringLiteral("hoy"),
                               QStringLiteral("31/feb/2026"),
                               QStringLiteral("12/xyz/2025"),
                               QStringLiteral("12/ma/2025"),
                               QStringLiteral("12/12/2025"),
                               QStringLiteral("2026-13-01"),
                               QStringLiteral("2026/12/01"),
                               QStringLiteral("12-dic-2025x"),
                               QStringLiteral("0")};
    for (const QString& malo : malos) {
        SCOPED_TRACE(s(malo));
        try {
            Fechas::aFecha(malo, QStringLiteral("UPL_Quirolan"));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UPL_Quirolan"))) << s(e.mensaje());
            EXPECT_TRUE(e.mensaje().contains(u'"' + malo + u'"')) << s(e.mensaje());
        }
    }
}

TEST(Fechas, WhatEveryLocaleWritesReadsBack) {
    const QDate dias[] = {QDate(2026, 1, 3), QDate(2026, 5, 31), QDate(2026, 9, 1), QDate(2026, 12, 12)};
    for (const char* nombre : {"es_MX", "es_ES", "en_US", "en_GB", "C"}) {
        const QLocale locale{QString::fromLatin1(nombre)};
        for (const QDate& dia : dias) {
            const QString marcador = Fechas::formatoMarcador(dia, locale);
            SCOPED_TRACE(std::string(nombre) + " " + s(marcador));
            EXPECT_EQ(Fechas::aFecha(marcador, QStringLiteral("UCL_Quirolan")), dia);
        }
    }
    EXPECT_EQ(Fechas::formatoMarcador(QDate(2025, 12, 3), QLocale(QStringLiteral("en_US"))),
              QStringLiteral("03/Dec/2025"));

    // A marker written under another language reads back on the machine that wrote it.
    const QLocale antes;
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    const QString frances = Fechas::formatoMarcador(QDate(2026, 2, 14));
    EXPECT_EQ(Fechas::aFecha(frances, QStringLiteral("UFS_Quirolan")), QDate(2026, 2, 14)) << s(frances);
    QLocale::setDefault(antes);
}

} // namespace
