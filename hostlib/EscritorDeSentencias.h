#pragma once
#include "CatalogoDeColumnas.h"
#include "Valor.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace hostlib {

class Conexion;

// Many rows of a table stored in as few statements as the server's packet takes: plain multi-row
// INSERTs, or conditional ones that add only the rows the table lacks. Each statement is built
// once, in UTF-8 as it travels, and sent through the connection, which counts it and reports its
// failure. What each routine promises is said at Conexion, which hands them here.
class EscritorDeSentencias {
public:
    EscritorDeSentencias(Conexion& conexion, CatalogoDeColumnas& catalogo)
        : m_conexion(conexion), m_catalogo(catalogo) {}

    qint64 insertaFilas(const QString& tabla, const QStringList& columnas,
                        const std::function<bool(QList<Valor>&)>& siguiente);
    qint64 insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                            const std::function<bool(QList<QList<Valor>>&)>& grupo, qint64* primerId);
    qint64 insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe, qsizetype grupos,
                            const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo, qint64* primerId);
    QString tablaDeValores(const QStringList& columnas, const QList<QList<Valor>>& filas) const;
    QString condicionDeLlave(const QString& tabla, const QString& columna);

private:
    using ColumnaDeTexto = CatalogoDeColumnas::ColumnaDeTexto;

    // "INSERT INTO t (...) SELECT v... FROM " and what follows the rows' table "v": the condition
    // that keeps the rows the table lacks.
    QString cabezaCondicional(const QString& tabla, const QStringList& columnas) const;
    QString colaCondicional(const QString& tabla, const QString& existe) const;
    // The rows by LOAD DATA LOCAL INFILE, straight into the table where its key is the condition
    // (Conexion::condicionDeLlave), else into a temporary table and the conditional INSERT from it;
    // nullopt (nothing stored) when the server did not take them as they are.
    std::optional<qint64> cargaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                         qsizetype grupos,
                                         const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo,
                                         qint64* primerId);
    // A row with a value per column and no Valor::porOmision(), which neither a derived table nor
    // a load has (que names which); raises hostlib::Error otherwise.
    static void revisaFila(const QString& tabla, const QStringList& columnas, const QList<Valor>& fila,
                           const QString& que);
    // A row as a line of LOAD DATA's default form: fields between tabs, backslash escapes, \N for NULL.
    static void agregaLinea(QByteArray& datos, const QList<Valor>& fila, const QList<bool>& vacioEsNulo,
                            const QList<ColumnaDeTexto>& textos);

    static QString nombresDeColumnas(const QString& tabla, const QStringList& columnas);
    // The pieces of a derived table of values, spelt as this server takes them.
    static QString sinFilas(const QStringList& columnas);
    QString antesDeLaPrimeraFila() const;
    QString entreFilas() const;
    void agregaFilaDeValores(QString& r, const QString& tupla) const;
    static void agregaFila(QString& tupla, const QString& tabla, const QStringList& columnas, const QList<Valor>& fila,
                           const QList<bool>& vacioEsNulo, const QList<ColumnaDeTexto>& textos);
    QList<bool> vacioEsNulo(const QString& tabla, const QStringList& columnas, QList<ColumnaDeTexto>& textos);

    // cabeza, then the pieces that pieza gives in turn (null after the last) joined by separador,
    // then cola, in as many statements as the server's packet needs; enTransaccion: more than one
    // statement goes in a transaction of its own unless one is open. primerId as insertaFaltantes.
    struct Partes {
        QString cabeza, separador, cola;
        bool enTransaccion = true;
    };
    qint64 insertaPorPartes(const Partes& partes, const std::function<const QString*()>& pieza,
                            qint64* primerId = nullptr);

    Conexion& m_conexion;
    CatalogoDeColumnas& m_catalogo;
    // The server refused a load for its settings (local_infile off) or the temporary table for the
    // user's rights: this link's batches go as statements from then on.
    bool m_sinCarga = false;
    static const QList<int> kSinCarga;
    // table -> the condition condicionDeLlave made for its one-column primary key
    QHash<QString, QString> m_condicionesDeLlave;
};

} // namespace hostlib
