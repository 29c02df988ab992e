#pragma once
#include "Valor.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace hostlib {

class Enlace;

// What one connection knows of its database's tables, read once per table: each column's type,
// character set, width and collation, a key column that is never NULL, and the largest statement
// the server takes (its packet, which comes along with the first table's columns).
class CatalogoDeColumnas {
public:
    struct ColumnaDeTexto {
        QString juego;    // character set
        qint64 largo = 0; // characters of a CHAR or VARCHAR; 0 for other texts
        QString cotejo;   // collation
    };

    explicit CatalogoDeColumnas(const Enlace& enlace) : m_enlace(enlace) {}

    // Column name (lower case) -> type of a table; hostlib::Error when the table does not exist.
    const QHash<QString, QMetaType::Type>& columnas(const QString& tabla);
    // The character set, width and collation of a text column; empty for other columns.
    ColumnaDeTexto texto(const QString& tabla, const QString& columna);
    // A column of the table's primary key that is never NULL; empty when there is none.
    QString llave(const QString& tabla);
    // The only column of the table's primary key; empty when the key has more or none.
    QString llaveDeUnaColumna(const QString& tabla);
    // Whether the table's engine undoes its rows with the transaction (InnoDB).
    bool transaccional(const QString& tabla);

    // Bytes of the longest statement to send, asking the server when no table was read yet.
    qsizetype textoMaximo();
    // The same without asking: the smallest packet a server may have until one is known.
    qsizetype textoMaximoSupuesto() const;

    // See Conexion::paraColumna, comoLoGuarda, igualComoLoGuarda and enJuegoDe.
    Valor paraColumna(const QString& tabla, const QString& columna, const Valor& valor);
    QString comoLoGuarda(const QString& tabla, const QString& columna, const QString& texto);
    QString igualComoLoGuarda(const QString& tabla, const QString& columna, const QString& expresion,
                              const QString& guardado);
    QString enJuegoDe(const QString& tabla, const QString& columna, const QString& expresion);

private:
    const Enlace& m_enlace;
    QHash<QString, QHash<QString, QMetaType::Type>> m_columnas;
    QHash<QString, QHash<QString, ColumnaDeTexto>> m_textos;
    QHash<QString, QString> m_llaves; // table -> a column of its primary key that is never NULL
    QHash<QString, QStringList> m_columnasDeLaLlave; // table -> every column of its primary key
    QHash<QString, bool> m_transaccionales;
    qsizetype m_textoMaximo = 0;      // 0 until the server is asked
};

} // namespace hostlib
