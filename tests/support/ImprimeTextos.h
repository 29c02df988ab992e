#pragma once
#include <QString>

#include <ostream>

// Failures print a QString as its text (gtest finds this by argument-dependent lookup); a very
// long one, such as the hostile 10,000-character inputs, by its beginning and its length.
inline void PrintTo(const QString& texto, std::ostream* os) {
    constexpr qsizetype kLargoMostrado = 200;
    *os << '"' << texto.left(kLargoMostrado).toStdString() << '"';
    if (texto.size() > kLargoMostrado)
        *os << "... (" << texto.size() << " UTF-16 units)";
}
