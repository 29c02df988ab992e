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
    // The captions of the line's switches from the one captioned `desde` on: what a run that stops
    // before that job leaves undone.
    static QStringList pendientes(const QString& linea, const QString& desde);
    // The switches as "/c /v", or "ninguno", for the log.
    static QString resumen(const QString& linea);

    // The options that start with "--" besides --help and --version. The rest of the arguments,
    // joined, is the line the switches are looked for in, so that a folder such as "/var/lib"
    // never counts as "/v".
    struct Opciones {
        QString carpeta;         // --carpeta DIR or --carpeta=DIR
        bool simular = false;    // --simular
        bool probarConexion = false; // --probar-conexion
        bool estado = false;         // --estado: the verdict from the record of runs, nothing else
        bool json = false;           // --json, with --estado
        // --abandona-fila TABLA LLAVE or --retoma-fila TABLA LLAVE: gives a skipped row up, or
        // lets it be tried again; nothing else is done.
        enum class Fila { Ninguna, Abandona, Retoma } fila = Fila::Ninguna;
        QString tabla, llave;
        QString linea;           // everything else
        QString error;           // an option without its value, or one not known
    };
    static Opciones opciones(const QStringList& argumentos); // without the program's own name

    static QString ayuda();
    static QString version(); // "LealtadQuirolan 3.0.5"
};
