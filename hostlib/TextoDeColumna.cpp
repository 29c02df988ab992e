#include "TextoDeColumna.h"

#include "Windows1252.h"

namespace hostlib {

namespace {

bool cabe(char32_t c, const QString& juego) {
    if (juego == QLatin1String("latin1"))
        return Windows1252::cabe(c); // the server's latin1 is Windows-1252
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
