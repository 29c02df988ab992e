#pragma once
#include "Corredores.h"

#include <QList>
#include <QString>
#include <QStringList>

// The command line: the unattended switches "/c", "/v", "/p", the usage text and the version.
class LineaDeComandos {
public:
    struct Interruptor {
        QString clave;   // "/c"
        QString caption; // the caption of the switch's button
        std::function<void()> Corredores::*corredor;
    };

    // The switches found in the line, always in the order /c, /v, /p: a plain search in the
    // lower-cased line, so "/C", "/c/v/p" and a path containing "/v" all count.
    static QList<Interruptor> interruptores(const QString& linea);
    // The switches as "/c /v", or "ninguno", for the log.
    static QString resumen(const QString& linea);

    static QString ayuda();
    static QString version(); // "LealtadQuirolan 3.0.5"
};
