#include "TextoDeColumna.h"

namespace hostlib {

namespace {

// The server's latin1 is Windows-1252: the bytes 0x80-0x9F hold these characters, except five
// that stand for the control characters of the same number.
bool cabeEnLatin1(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    switch (c) {
    case 0x81:
    case 0x8D:
    case 0x8F:
    case 0x90:
    case 0x9D:
    case 0x20AC:
    case 0x201A:
    case 0x0192:
    case 0x201E:
    case 0x2026:
    case 0x2020:
    case 0x2021:
    case 0x02C6:
    case 0x2030:
    case 0x0160:
    case 0x2039:
    case 0x0152:
    case 0x017D:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2013:
    case 0x2014:
    case 0x02DC:
    case 0x2122:
    case 0x0161:
    case 0x203A:
    case 0x0153:
    case 0x017E:
    case 0x0178:
        return true;
    default:
        return false;
    }
}

bool cabe(char32_t c, const QString& juego) {
    if (juego == QLatin1String("latin1"))
        return cabeEnLatin1(c);
    if (juego == QLatin1String("ascii"))
        return c < 0x80;
    if (juego == QLatin1String("utf8mb3") || juego == QLatin1String("utf8") || juego == QLatin1String("ucs2"))
        return c < 0x10000;
    // utf8mb4, utf16, utf32 hold everything; other sets are not expected and are left to the server.
    return true;
}

} // namespace

QString textoQueCabe(const QString& texto, const QString& juego, qint64 largo) {
    const QString j = juego.toLower();
    const bool todo = j.isEmpty() || j == QLatin1String("utf8mb4") || j == QLatin1String("binary");
    // Nearly every text fits as it is: one look, no copy.
    if (largo <= 0 || texto.size() <= largo) {
        bool cabeTodo = true;
        for (const QChar c : texto)
            if (c.unicode() >= 0x80 && !todo) {
                cabeTodo = false;
                break;
            }
        if (cabeTodo)
            return texto;
    }
    QString r;
    qint64 caracteres = 0;
    for (qsizetype i = 0; i < texto.size(); ++i) {
        if (largo > 0 && caracteres >= largo)
            break;
        ++caracteres;
        const QChar c = texto.at(i);
        char32_t punto = c.unicode();
        const bool par = c.isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate();
        if (par)
            punto = QChar::surrogateToUcs4(c, texto.at(i + 1));
        if (todo || cabe(punto, j)) {
            r += c;
            if (par)
                r += texto.at(i + 1);
        } else {
            r += u'?';
        }
        if (par)
            ++i;
    }
    return r;
}

} // namespace hostlib
