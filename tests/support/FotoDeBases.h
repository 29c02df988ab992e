#pragma once
#include "BasesDePrueba.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Every row of every table of both test databases, to show that a run changed nothing but what it
// was meant to change. Keys are "host.tabla" and "plataforma.tabla"; rows are their fields joined
// by '|', sorted.
class FotoDeBases {
public:
    explicit FotoDeBases(const BasesDePrueba& bases);

    // The tables whose rows differ between two pictures, each with the rows that went ("- ...")
    // and came ("+ ...").
    static QMap<QString, QStringList> diferencias(const FotoDeBases& antes, const FotoDeBases& despues);

    QMap<QString, QStringList> tablas;
};
