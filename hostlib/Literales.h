#pragma once
#include "Valor.h"

#include <QList>
#include <QString>

namespace hostlib {

// Values written into a statement's text as SQL literals escaped by this layer, and names checked
// before they stand in one: every value the program sends travels this way, one round trip each
// statement instead of a prepared statement's two or three.
class Literales {
public:
    // The value as an SQL literal: NULL, DEFAULT, a number, or a quoted text.
    static QString literal(const Valor& valor);
    static void agregaLiteral(QString& sql, const Valor& valor); // appends literal(valor)
    // Appends the text as a quoted literal.
    static void agregaTexto(QString& sql, const QString& texto);
    // The statement with each '?' placeholder (outside quoted texts, quoted names and comments)
    // replaced by the literal of the next value; hostlib::Error when the counts differ.
    static QString conValores(const QString& sql, const QList<Valor>& valores);
    // "(lit1, lit2, ...)" for an IN list; "(NULL)" when empty, which matches nothing.
    static QString lista(const QList<Valor>& valores);
    // A table or column name checked to be a plain identifier (letters, digits, underscore);
    // anything else raises hostlib::Error naming it.
    static QString identificador(const QString& nombre, const QString& que);
};

} // namespace hostlib
