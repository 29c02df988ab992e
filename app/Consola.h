#pragma once
#include <QString>
#include <QStringList>

#include <cstdio>

// The command line and the console: what a scheduler or a person at a prompt sees.
namespace Consola {

// A windowed Windows program has no console of its own: one started from a command prompt
// writes to the prompt's, in the code page the texts are written in. Nothing to do elsewhere.
void prepara();

// The arguments as typed, accented paths included.
QStringList argumentos(int argc, char** argv);

// One line (or several), ended by a line break.
void escribe(FILE* salida, const QString& texto);

} // namespace Consola
