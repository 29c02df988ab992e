/*
 * Converts between Windows-1252 bytes and Unicode characters with one 32-entry table for bytes
 * 0x80 to 0x9F, where entry i belongs to byte 0x80+i. Every other byte has the code point of its
 * own value. caracter decodes one byte, aTexto decodes a whole array with it, and byte encodes
 * through a reverse search of the same table.
 */
#include "Windows1252.h"

#include <algorithm>
#include <iterator>

namespace hostlib::Windows1252 {

namespace {

// 0x80-0x9F; the rest of the upper half is Latin-1.
constexpr char16_t kDe80a9F[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                   0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

QChar caracter(unsigned char byte) {
    // Outside 0x80–0x9F the byte is its own code point, so 0xE9 gives U+00E9.
    return byte >= 0x80 && byte <= 0x9F ? QChar(kDe80a9F[byte - 0x80]) : QChar(char16_t(byte));
}

std::optional<char> byte(char32_t caracter) {
    // Characters from U+0080 to U+009F are not taken directly. They are found only through the
    // table, so U+0081 encodes as 0x81 only because the table holds it at index 1.
    if (caracter < 0x80 || (caracter >= 0xA0 && caracter <= 0xFF))
        return char(caracter);
    const auto hallado = std::find(std::begin(kDe80a9F), std::end(kDe80a9F), caracter);
    if (hallado == std::end(kDe80a9F))
        return std::nullopt;
    // The index is the offset from 0x80, so a match at index 3 gives byte 0x83.
    return char(0x80 + (hallado - std::begin(kDe80a9F)));
}

QString aTexto(const QByteArray& bytes) {
    QString texto;
    texto.reserve(bytes.size());
    for (const char c : bytes)
        texto.append(caracter(static_cast<unsigned char>(c)));
    return texto;
}

} // namespace hostlib::Windows1252
