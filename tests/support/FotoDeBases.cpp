/*
 * Takes a snapshot of every table in both test databases, each as its rows' text joined by '|' and
 * sorted, so row order never matters. diferencias compares two snapshots as multisets and reports,
 * per table, the rows removed ("- ") and added ("+ "), leaving out tables that did not change.
 */
#include "FotoDeBases.h"

#include <algorithm>

FotoDeBases::FotoDeBases(const BasesDePrueba& bases) {
    const QList<std::pair<QString, QString>> cuales = {{QStringLiteral("host"), bases.host()},
                                                       {QStringLiteral("plataforma"), bases.plataforma()}};
    for (const auto& [nombre, base] : cuales) {
        for (const QStringList& tabla : bases.filas(base, QStringLiteral("show tables"))) {
            QStringList filas;
            for (const QStringList& fila : bases.filas(base, QStringLiteral("select * from `%1`").arg(tabla.first())))
                filas << fila.join(u'|');
            std::sort(filas.begin(), filas.end());
            // Keys are prefixed with the database's role, as in "host.tickets", so tables with the
            // same name in both databases stay apart.
            tablas.insert(nombre + u'.' + tabla.first(), filas);
        }
    }
}

QMap<QString, QStringList> FotoDeBases::diferencias(const FotoDeBases& antes, const FotoDeBases& despues) {
    QMap<QString, QStringList> cambios;
    // A table found in only one snapshot is compared against an empty list, so all of its rows
    // show as removed or added.
    QStringList nombres = antes.tablas.keys() + despues.tablas.keys();
    nombres.removeDuplicates();
    for (const QString& tabla : nombres) {
        QStringList quedan = despues.tablas.value(tabla);
        QStringList cambio;
        for (const QString& fila : antes.tablas.value(tabla)) {
            // removeOne takes away only one copy, so duplicates are counted. Two identical rows
            // before and one after give a single "- " line.
            if (!quedan.removeOne(fila))
                cambio << QStringLiteral("- ") + fila;
        }
        for (const QString& fila : quedan)
            cambio << QStringLiteral("+ ") + fila;
        if (!cambio.isEmpty())
            cambios.insert(tabla, cambio);
    }
    return cambios;
}
