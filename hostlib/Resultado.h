#pragma once
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QVariant>

struct st_mysql;
struct st_mysql_res;

namespace hostlib {

// The answer to one statement, straight from the client library: the rows of a query, walked
// forward, and what a write changed. Stored (mysql_store_result: every row already here) or
// streamed (mysql_use_result: read from the server as they are walked; until the result is gone
// no other statement may go over its link). Each value comes as a QVariant of the kind its column
// gives: whole numbers, a DECIMAL or FLOAT as the server's exact text, dates and date-times, TIME
// as text (its range passes a day), bytes for binary columns (character set 63), text otherwise;
// NULL is a null QVariant of the column's kind.
class Resultado {
public:
    // No rows: a statement that gives none, or a write a simulation did not run.
    Resultado() = default;
    // A stored result (null for a statement without rows), with the rows changed and the id given.
    Resultado(st_mysql_res* filas, qint64 afectadas, qint64 idNuevo);
    // A streamed result of that link; origen ("la tabla x") and donde (the link's description)
    // word the error when the rows end early.
    Resultado(st_mysql_res* flujo, st_mysql* enlace, const QString& origen, const QString& donde);
    ~Resultado();
    Resultado(Resultado&& otro) noexcept;
    Resultado& operator=(Resultado&& otro) noexcept;
    Resultado(const Resultado&) = delete;
    Resultado& operator=(const Resultado&) = delete;

    // To the next row; false after the last. A streamed result whose link failed before the
    // last row (cut, or no answer within the wait) raises hostlib::Error instead, so that the
    // rows read so far never pass for all of them.
    bool next();
    QVariant value(int i) const;
    bool isNull(int i) const;
    // The current row's value i as the server sent its bytes, valid until next(); a null view is
    // NULL (or no row).
    QByteArrayView crudo(int i) const;
    // What value() makes of a value's bytes for a column of that QMetaType.
    static QVariant valorDe(int tipoQt, QByteArrayView crudo);

    int columnas() const { return int(m_columnas.size()); }
    QString nombre(int i) const { return m_columnas.at(i).nombre; }
    // The QMetaType its values come in, and the server's own type number (MYSQL_TYPE_...).
    int tipoQt(int i) const { return m_columnas.at(i).tipoQt; }
    int tipoMysql(int i) const { return m_columnas.at(i).tipoMysql; }

    // Rows of a stored result; -1 when streamed (not known until walked).
    qint64 size() const { return m_filas; }
    qint64 filasAfectadas() const { return m_afectadas; }
    qint64 idNuevo() const { return m_idNuevo; }
    // Walks what is left and lets the result go, so that the link can take the next statement.
    void termina();

private:
    struct Columna {
        QString nombre;
        int tipoQt = 0;
        int tipoMysql = -1;
    };
    void leeColumnas();
    void revisaElFinal();

    st_mysql_res* m_res = nullptr;
    st_mysql* m_enlace = nullptr; // streamed only: the library clears the result's own at the end
    QString m_origen;
    QString m_donde;
    QList<Columna> m_columnas;
    char** m_fila = nullptr;
    unsigned long* m_largos = nullptr;
    qint64 m_leidas = 0;
    qint64 m_filas = 0;
    qint64 m_afectadas = 0;
    qint64 m_idNuevo = 0;
};

} // namespace hostlib
