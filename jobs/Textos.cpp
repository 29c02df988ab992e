/*
 * Cuts a text to its first n code points, taking each surrogate pair as one character.
 */
#include "Textos.h"

QString primerosCaracteres(const QString& texto, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype caracteres = 0; i < texto.size() && caracteres < n; ++caracteres) {
        // A lone surrogate counts as one character; for "a😀b" with n=2, i ends at 3.
        const bool par = texto.at(i).isHighSurrogate() && i + 1 < texto.size() && texto.at(i + 1).isLowSurrogate();
        i += par ? 2 : 1;
    }
    return texto.left(i);
}
