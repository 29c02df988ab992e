#pragma once
#include "ArchivoDeAjustes.h"

#include <QString>
#include <QStringList>

// When "--estado" and the window call the synchronisation late or failing: section "Estado de la
// sincronización" of the settings file, each key with a default a restaurant can live with.
struct UmbralesDeEstado {
    static inline const QString seccion = QStringLiteral("Estado de la sincronización");
    static inline const QString claveDiasAviso = QStringLiteral("Días sin sincronizar para aviso");
    static inline const QString claveDiasCritico = QStringLiteral("Días sin sincronizar para crítico");
    static inline const QString claveFallasAviso = QStringLiteral("Corridas fallidas seguidas para aviso");
    static inline const QString claveFallasCritico = QStringLiteral("Corridas fallidas seguidas para crítico");
    static inline const QString claveFilasAviso = QStringLiteral("Filas en espera para aviso");

    double diasAviso = 2;
    double diasCritico = 4;
    int fallasAviso = 1;
    int fallasCritico = 3;
    qint64 filasAviso = 1; // 0: rows waiting never raise a warning by themselves
    // A key that holds no usable value, said in a line of its own; its default is used.
    QStringList observaciones;

    // Read only: a missing file or key leaves the default, and nothing is ever written.
    static UmbralesDeEstado lee(const ArchivoDeAjustes& ajustes);
};
