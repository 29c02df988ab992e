/*
 * Builds the state from the folder at the current UTC time, prints it as compact JSON or as text,
 * and returns its code as the exit status.
 */
#include "ConsultaDeEstado.h"

#include "Consola.h"

#include <EstadoDeLaSincronizacion.h>

#include <QDateTime>
#include <QJsonDocument>

int ConsultaDeEstado::ejecuta(const QString& carpeta, bool comoJson) {
    const EstadoDeLaSincronizacion estado =
        EstadoDeLaSincronizacion::deLaCarpeta(carpeta, QDateTime::currentDateTimeUtc());
    if (comoJson)
        Consola::escribe(stdout, QString::fromUtf8(QJsonDocument(estado.aJson()).toJson(QJsonDocument::Compact)));
    else
        Consola::escribe(stdout, estado.texto().chopped(1));
    return estado.codigo();
}
