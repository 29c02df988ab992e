/*
 * Carries out the commands that give up a row and take it back. It first checks that the folder
 * holds the settings file, then hands the table and key to FilasAbandonadas, which edits that
 * file, and turns the result into a message and an exit status. Error ends with 1 in both
 * branches. Hecho writes a log line and prints what comes next. SinCambio differs between them: a
 * row already given up is status 0, while a row that was never given up is status 1.
 */
#include "AbandonoDeFila.h"

#include "Consola.h"

#include <Bitacora.h>
#include <FilasAbandonadas.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

int AbandonoDeFila::ejecuta(const QString& carpeta, const LineaDeComandos::Opciones& o) {
    const QDir dir(carpeta);
    const QString ini = dir.filePath(QStringLiteral("LealtadQuirolan.ini"));
    // The label every message uses: table "Ventas" and key "42" give "Ventas (42)".
    const QString fila = QStringLiteral("%1 (%2)").arg(o.tabla, o.llave);
    // Writes to standard error and returns 1, so each failure path ends in a single return.
    const auto falla = [&](const QString& motivo) {
        Consola::escribe(stderr, QStringLiteral("LealtadQuirolan: la fila %1 no cambió: %2").arg(fila, motivo));
        return 1;
    };
    // A settings file made here would hold nothing but this section, and the folder is most
    // likely not the one the runs use.
    if (!QFileInfo(ini).isFile())
        return falla(QStringLiteral("no existe el archivo de configuración %1 (¿es la carpeta de datos de las "
                                    "corridas? indíquela con --carpeta)")
                         .arg(ini));
    ArchivoDeAjustes ajustes(ini);
    Bitacora bitacora(dir.filePath(QStringLiteral("LealtadQuirolan.log")));
    QString error;
    if (o.fila == LineaDeComandos::Opciones::Fila::Abandona) {
        QString desde;
        // The current time is passed as the moment the row is given up; desde is filled only to
        // report since when an already given-up row was set aside.
        switch (FilasAbandonadas::abandona(ajustes, o.tabla, o.llave, QDateTime::currentDateTime(), &desde, &error)) {
        case FilasAbandonadas::Resultado::Error:
            return falla(error);
        case FilasAbandonadas::Resultado::SinCambio:
            Consola::escribe(stdout, QStringLiteral("La fila %1 ya estaba abandonada desde %2.").arg(fila, desde));
            return 0;
        case FilasAbandonadas::Resultado::Hecho:
            break;
        }
        bitacora.registra(QStringLiteral("Fila abandonada por el administrador: %1").arg(fila));
        Consola::escribe(stdout, QStringLiteral("Fila abandonada: %1. Las corridas siguientes la pasan por alto y ya "
                                                "no terminan con estado 4 por ella; --retoma-fila la devuelve.")
                                     .arg(fila));
        return 0;
    }
    switch (FilasAbandonadas::retoma(ajustes, o.tabla, o.llave, &error)) {
    case FilasAbandonadas::Resultado::Error:
        return falla(error);
    case FilasAbandonadas::Resultado::SinCambio:
        // Taking back a row that was never given up counts as a failure, unlike giving up one
        // twice.
        return falla(QStringLiteral("no estaba abandonada (sección \"%1\" de %2)").arg(FilasAbandonadas::seccion, ini));
    case FilasAbandonadas::Resultado::Hecho:
        break;
    }
    bitacora.registra(QStringLiteral("Fila retomada por el administrador: %1").arg(fila));
    Consola::escribe(stdout, QStringLiteral("Fila retomada: %1. La siguiente corrida vuelve a intentarla.").arg(fila));
    return 0;
}
