#pragma once
#include "Valor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace hostlib {

class Resultado;

// A row of a query kept as the server sent it, after the walk has moved past it: its values are
// made only when asked for, as Recordset::Campo makes the current row's. A job can keep a batch of
// rows and make values only for those it will use.
class FilaLeida {
public:
    // The columns of a query, shared by its rows.
    struct Forma {
        explicit Forma(const QString& tabla, const Resultado& filas);
        QString tabla;
        QStringList nombres;
        QList<int> tiposQt, tiposMysql;
        // Jobs ask for the same names in the same order on every row, mostly spelt as the columns
        // are: the column after the last one asked for (pista) is tried first, then an exact
        // match, then any case. -1 when there is none.
        int indice(const QString& nombre, qsizetype& pista) const;
        // The value of column i as its bytes came; a null view is NULL.
        Valor valor(int i, QByteArrayView crudo) const;
    };

    FilaLeida() = default;
    // A copy of filas' current row.
    FilaLeida(std::shared_ptr<const Forma> forma, const Resultado& filas);

    // As Recordset::Campo: an unknown name raises hostlib::Error naming the column and the table.
    Valor Campo(const QString& nombre) const;

private:
    std::shared_ptr<const Forma> m_forma;
    QByteArray m_datos;
    QList<qint32> m_campos; // start and length of each value in m_datos; length -1: NULL
    mutable qsizetype m_pista = 0;
};

} // namespace hostlib
