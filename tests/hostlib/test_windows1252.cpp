// The one Windows-1252 table that the settings files, latin1 columns and the report share.
#include <Windows1252.h>

#include <ImprimeTextos.h>

#include <QList>

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, CadaByteVuelveAlMismoByte) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const QChar c = hostlib::Windows1252::caracter(static_cast<unsigned char>(b));
        const std::optional<char> deVuelta = hostlib::Windows1252::byte(c.unicode());
        ASSERT_TRUE(deVuelta.has_value());
        EXPECT_EQ(static_cast<unsigned char>(*deVuelta), b);
    }
}

TEST(Windows1252, LosCaracteresDeLaPagina) {
    struct Caso {
        char32_t caracter;
        int byte; // -1: the page lacks it
    };
    const QList<Caso> casos = {
        {U'A', 0x41},   {0x20AC, 0x80},               // €
        {0x0081, 0x81},                               // unassigned: the control character of the same number
        {0x2122, 0x99},                               // ™
        {0x0178, 0x9F},                               // Ÿ
        {U'ñ', 0xF1},   {0x00FF, 0xFF}, {0x0080, -1}, // a control character the page puts € in place of
        {0x0150, -1},                                 // Ő
        {0x1F381, -1},                                // beyond the BMP
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(uint(c.caracter));
        const std::optional<char> b = hostlib::Windows1252::byte(c.caracter);
        EXPECT_EQ(b.has_value() ? int(static_cast<unsigned char>(*b)) : -1, c.byte);
        EXPECT_EQ(hostlib::Windows1252::cabe(c.caracter), c.byte >= 0);
    }
}

} // namespace
