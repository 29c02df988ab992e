#pragma once
#include <QString>

// The databases count characters (code points), not UTF-16 units: the first n characters of a
// text, never splitting a character outside the BMP into half a surrogate pair.
QString primerosCaracteres(const QString& texto, qsizetype n);
