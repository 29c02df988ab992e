#pragma once
#include "CandadoEnElServidor.h"
#include "CatalogoDeColumnas.h"
#include "Enlace.h"
#include "EscritorDeSentencias.h"
#include "Literales.h"
#include "Resultado.h"
#include "Valor.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

namespace hostlib {

// An open connection to one database, handed back by BasesDD::AbrirBdD.
// Every statement goes through here: values are escaped by this layer as they go into the text,
// statements are counted, and a test can make the Nth statement fail. The work is done by its
// parts: the link (Enlace), the server lock (CandadoEnElServidor), literals (Literales), batches
// (EscritorDeSentencias), the tables' columns (CatalogoDeColumnas) and the test seams
// (CosturasDePrueba).
class Conexion {
public:
    // Where and how to open it: server, port, user, password, database, TLS, timeouts.
    using Parametros = Enlace::Parametros;
    static constexpr int kSegundosDeEsperaPorDefecto = Enlace::kSegundosDeEsperaPorDefecto;

    // Opens at once (connect timeout of a few seconds, utf8mb4, backslash escapes on this session
    // only, the server's own sql_mode otherwise, strict or not); raises hostlib::Error (server, port,
    // user, database and the server's message, never the password) when the server refuses or does
    // not answer in time.
    explicit Conexion(const Parametros& p);
    ~Conexion();
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    QString base() const { return m_enlace.base(); }
    QString descripcion() const { return m_enlace.descripcion(); } // "servidor:puerto/base (usuario lq)"
    // The TLS cipher of this link as the server reports it; empty when the link is not encrypted
    // or when TLS was not asked for (then it is not read).
    QString cifrado() const { return m_enlace.cifrado(); }
    // "servidor:puerto/base (usuario u), TLS: <cifrado>" or "..., sin TLS (sin cifrar)", as the
    // client library sees the link (no round trip); never the password.
    QString resumenDelEnlace() const { return m_enlace.resumenDelEnlace(); }
    int segundosDeEspera() const { return m_enlace.segundosDeEspera(); }
    // False when the link is seen closed (the server or something between dropped it, the server
    // killed the connection or timed it out), without a round trip: a job whose run lock rides on
    // this link stops before its next statement. A link that hangs without closing still looks
    // open. Meaningful only between statements: while a streamed result (flujo) is still being
    // walked, the bytes waiting on the link are its rows.
    bool sigueAbierta() const { return m_enlace.sigueAbierta(); }

    using Candado = CandadoEnElServidor::Estado;
    // GET_LOCK(nombre) on this connection, held until it closes (CandadoEnElServidor).
    Candado tomaCandado(const QString& nombre, int segundos, QString* quien) {
        return CandadoEnElServidor::toma(m_enlace, nombre, segundos, quien);
    }
    static QString nombreDeCandado(const QString& base) { return CandadoEnElServidor::nombre(base); }

    // Runs one statement with values bound to its '?' placeholders, in order; rows affected.
    qint64 Execute(const QString& sql, const QList<Valor>& valores = {});
    // Runs one query; its rows are all read before it returns (Resultado).
    Resultado consulta(const QString& sql, const QList<Valor>& valores = {});

    // Stores many rows of a table in as few statements as the server takes (multi-row INSERTs of
    // escaped literals, one round trip each). Every row gives its values in the order of columnas;
    // an empty text for a numeric or date column stores NULL, as Recordset::Asigna does; each
    // character of a text that the column's character set cannot hold goes in as "?" (a text too
    // long for its column is refused where the server's sql_mode is strict, cut where it is not);
    // Valor::porOmision() gives the column its default.
    // All or nothing: rows that take more than one statement go in a transaction of their own
    // unless one is already open. Rows affected.
    qint64 insertaFilas(const QString& tabla, const QStringList& columnas, const QList<QList<Valor>>& filas);
    // The same with the rows made one at a time: siguiente fills the next row and says whether
    // there was one, so a batch's rows never sit in memory all at once.
    qint64 insertaFilas(const QString& tabla, const QStringList& columnas,
                        const std::function<bool(QList<Valor>&)>& siguiente);

    // Stores only the rows the table does not have: INSERT ... SELECT from the rows as a derived
    // table "v", keeping each row for which no row "x" of the table meets existe (a condition on x
    // and v, such as "x.id = v.id"). The server reads the table as it was before the statement, so
    // rows of one statement never hide each other: duplicates are the caller's to leave out. grupo
    // fills the next group of rows (one or more) and says whether there was one; a group never
    // spans two statements. No transaction around the statements: with the condition, sending one
    // again adds nothing. Values as insertaFilas takes them, except Valor::porOmision(). Rows added;
    // primerId, when given, gets the id the server gave to the first of them (0 when none). Without
    // grupo, the statement goes with no rows: whether the server takes its form, whatever the rows.
    qint64 insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                            const std::function<bool(QList<QList<Valor>>&)>& grupo, qint64* primerId = nullptr);
    // The same with the rows by number: grupo(i, filas) fills group i of grupos. On a link that
    // admits it (Parametros::cargaLocal) and with CosturasDePrueba::filasParaCargar() groups or
    // more, the rows go to the server by LOAD DATA LOCAL INFILE from memory into a temporary table
    // with the table's own column types, and the same conditional INSERT ... SELECT takes them from
    // there: the server copies rows instead of parsing them. Where the server does not take the
    // load, or had to change a value to load it (a warning), the rows go as statements instead, so
    // that what is stored and what is refused is the same either way.
    qint64 insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe, qsizetype grupos,
                            const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo,
                            qint64* primerId = nullptr);
    // expresion, a text of the session's utf8mb4, in the character set of a table's column, so that
    // the server compares the two: it refuses to compare a latin1 column with a utf8mb4 text that is
    // not a literal ("Illegal mix of collations").
    QString enJuegoDe(const QString& tabla, const QString& columna, const QString& expresion);
    // The condition of insertaFaltantes for "the table has a row with this value in columna", in
    // the column's own character set and collation: "x.`c` = v.`c`". Where columna is the
    // table's whole primary key, a batch given this condition inside a transaction (InnoDB) loads
    // straight into the table: the key itself leaves out the rows the table has, as the condition
    // would.
    QString condicionDeLlave(const QString& tabla, const QString& columna);

    // The rows as a derived table with these column names, for a query to join against:
    // "(SELECT NULL AS `c1`, ... FROM DUAL WHERE FALSE UNION ALL VALUES (...), ...)". Empty rows give
    // a table without rows.
    QString tablaDeValores(const QStringList& columnas, const QList<QList<Valor>>& filas);

    // A query whose rows are fetched as the caller walks them rather than all at once, so memory
    // does not grow with the result. Until the result is walked to its end or gone, no other
    // statement may go over this connection. Counted, simulated and made to fail as consulta;
    // origen ("la tabla x") names what was being read when the rows end early.
    Resultado flujo(const QString& sql, const QList<Valor>& valores, const QString& origen);

    // The value as an SQL literal escaped by this layer: NULL, a number, or a quoted text.
    static QString literal(const Valor& valor);
    static void agregaLiteral(QString& sql, const Valor& valor); // appends literal(valor)
    // The statement with each '?' placeholder (outside quoted texts, quoted names and comments)
    // replaced by the literal of the next value; hostlib::Error when the counts differ. This is
    // how Execute and consulta send bound values: one round trip instead of a prepared statement's
    // two or three.
    static QString conValores(const QString& sql, const QList<Valor>& valores);
    // "(lit1, lit2, ...)" for an IN list; "(NULL)" when empty, which matches nothing.
    static QString lista(const QList<Valor>& valores);

    // The value a column of a table takes for valor: an empty text for a numeric or date column
    // is NULL, since a server in strict mode refuses an empty text there and one without it would
    // store 0 or a zero date.
    Valor paraColumna(const QString& tabla, const QString& columna, const Valor& valor);

    void BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // After intentos tries of what the server asked to repeat (a deadlock, a lock wait): waits the
    // pause before the next try and says true, or says false when the tries are spent. A statement
    // outside a transaction is repeated here; a transaction, which the server undid whole, by
    // whoever sent it.
    static bool esperaParaReintentar(int intentos);

    // Id given by the server to the last row this connection inserted (LAST_INSERT_ID()).
    qint64 ultimoId() const { return m_ultimoId; }
    // Id of the last row this connection added to that table (the last of a multi-row INSERT,
    // whose ids the server hands out one after the other); 0 when it added none there.
    qint64 ultimoIdDe(const QString& tabla) const { return m_ultimosIds.value(tabla.toLower()); }

    // Column name (lower case) -> type of a table, read once per connection and table.
    const QHash<QString, QMetaType::Type>& columnas(const QString& tabla);
    // The text as that column keeps it (hostlib::textoQueCabe with the column's character set and
    // width): insertaFilas stores texts so, and a lookup compares with what was stored.
    QString comoLoGuarda(const QString& tabla, const QString& columna, const QString& texto);
    // For another server's statement: the condition that the text expresion, stored in this table's
    // column, would be the text guardado, which was read back from that column. The column keeps
    // its first characters only, and "?" for each character its character set lacks: there any
    // character matches.
    QString igualComoLoGuarda(const QString& tabla, const QString& columna, const QString& expresion,
                              const QString& guardado);

    // Statements sent over this connection, and over all connections to a database name.
    qint64 sentencias() const { return m_sentencias; }
    static qint64 sentenciasEnviadas(const QString& base);
    static void reiniciaCuentas();

    // Test seam: the n-th statement from now (1 = the next one) sent to a database of that
    // name fails with hostlib::Error, as if the server had refused it.
    static void fallaEnSentencia(const QString& base, int n);
    static void quitaFallas();

    // A table or column name checked to be a plain identifier (letters, digits, underscore), so
    // that it can stand in a statement; anything else raises hostlib::Error naming it.
    static QString identificador(const QString& nombre, const QString& que);

private:
    // The batch writer sends its statements through ejecutaUtf8 and opens a transaction of its own
    // only when none is open.
    friend class EscritorDeSentencias;

    Resultado ejecuta(const QString& sql, const QList<Valor>& valores);
    qint64 ejecutaUtf8(const QString& muestra, qsizetype caracteres, const QByteArray& texto, qint64* id = nullptr);
    // As ejecutaUtf8 for a text of several statements (Enlace::enviaVarias), counted as one; a
    // failure whose code is among toleradas returns false instead of raising.
    bool enviaVarias(const QString& muestra, const QByteArray& texto, const CargaEnMemoria::Fuente* fuente,
                     const QList<int>& toleradas, QList<Enlace::Respuesta>& respuestas);
    void envia(const QString& muestra, qsizetype caracteres, const QByteArray& texto, Resultado* r);
    // largo: the whole statement's length when sql is only its beginning.
    void cuenta(const QString& sql, qsizetype largo = -1);
    // False when a simulation keeps the statement from running (it reports it instead).
    bool antesDeEnviar(const QString& sql, qsizetype largo = -1);
    // After a statement failed with codigo on its intentos-th try: whether to send it again, after a
    // pause. Only a deadlock or a lock wait outside a transaction; inside one the server has undone
    // more than this statement.
    bool otraVez(int codigo, int& intentos) const;
    static QString conIntentos(const QString& motivo, int intentos);
    void anotaIds(const QString& sql, qint64 afectadas);

    Enlace m_enlace;
    CatalogoDeColumnas m_catalogo{m_enlace};
    EscritorDeSentencias m_escritor{*this, m_catalogo};
    qint64 m_ultimoId = 0;
    qint64 m_sentencias = 0;
    bool m_enTransaccion = false;
    QHash<QString, qint64> m_ultimosIds; // table (lower case) -> id of the last row added
};

} // namespace hostlib
