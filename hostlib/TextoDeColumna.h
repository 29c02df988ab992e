#pragma once
#include <QString>

namespace hostlib {

// What a text column keeps of a text, as a server without strict mode stores it: each character
// the column's character set cannot hold becomes one "?", and a CHAR or VARCHAR keeps its first
// `largo` characters (code points). juego is the column's character set as information_schema
// names it ("latin1", "utf8mb3", "utf8mb4", "ascii"...); largo 0 means no limit to cut to.
QString textoQueCabe(const QString& texto, const QString& juego, qint64 largo);

} // namespace hostlib
