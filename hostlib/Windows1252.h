#pragma once
#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

namespace hostlib {

// Windows-1252, the code page of the restaurant's machine and of the server's latin1: the settings
// files written there, latin1 columns, and the report read there all use this one table. The five
// bytes the code page leaves unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control
// characters of the same number, as Windows and the server read them.
namespace Windows1252 {

// The character a byte stands for.
QChar caracter(unsigned char byte);
// The byte that stands for the character; none when the code page lacks it.
std::optional<char> byte(char32_t caracter);
inline bool cabe(char32_t caracter) {
    return byte(caracter).has_value();
}

QString aTexto(const QByteArray& bytes);

} // namespace Windows1252

} // namespace hostlib
