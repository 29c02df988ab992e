#include "EscritorDeSentencias.h"

#include "Conexion.h"
#include "Enlace.h"
#include "Error.h"
#include "Literales.h"
#include "TextoDeColumna.h"

namespace hostlib {

qint64 EscritorDeSentencias::insertaFilas(const QString& tabla, const QStringList& columnas,
                                          const std::function<bool(QList<Valor>&)>& siguiente) {
    nombresDeColumnas(tabla, columnas);
    QList<ColumnaDeTexto> textos;
    QList<bool> nulos;
    QList<Valor> fila;
    QString tupla;
    const Partes partes{QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(tabla, nombresDeColumnas(tabla, columnas)),
                        QStringLiteral(","),
                        {}};
    return insertaPorPartes(partes, [&]() -> const QString* {
        if (!siguiente(fila))
            return nullptr;
        // The table is looked up only when there is a row to store.
        if (nulos.isEmpty())
            nulos = vacioEsNulo(tabla, columnas, textos);
        tupla.clear();
        agregaFila(tupla, tabla, columnas, fila, nulos, textos);
        return &tupla;
    });
}

qint64 EscritorDeSentencias::insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                              const std::function<bool(QList<QList<Valor>>&)>& grupo,
                                              qint64* primerId) {
    const QString nombres = nombresDeColumnas(tabla, columnas);
    QStringList deV;
    for (const QString& c : columnas)
        deV << QStringLiteral("v.`%1`").arg(c);
    const QString vacia = QStringLiteral("INSERT INTO `%1` (%2) SELECT %3 FROM (").arg(tabla, nombres, deV.join(u',')) +
                          sinFilas(columnas);
    // Joined and kept where the table's key comes out NULL, when the table has a key that is never
    // NULL: measured on MariaDB, NOT EXISTS took the server about 1.6 times as long once the rows
    // were there.
    const QString llave = m_catalogo.llave(tabla);
    const QString cola =
        llave.isEmpty()
            ? QStringLiteral(") AS v WHERE NOT EXISTS (SELECT 1 FROM `%1` AS x WHERE %2)").arg(tabla, existe)
            : QStringLiteral(") AS v LEFT JOIN `%1` AS x ON %2 WHERE x.`%3` IS NULL").arg(tabla, existe, llave);
    if (!grupo) {
        m_conexion.Execute(vacia + cola);
        return 0;
    }
    const Partes partes{vacia + antesDeLaPrimeraFila(), entreFilas(), cola, false};
    QList<ColumnaDeTexto> textos;
    QList<bool> nulosPorColumna;
    QList<QList<Valor>> filas;
    QString pieza, tupla;
    return insertaPorPartes(
        partes,
        [&]() -> const QString* {
            filas.clear();
            if (!grupo(filas))
                return nullptr;
            if (nulosPorColumna.isEmpty())
                nulosPorColumna = vacioEsNulo(tabla, columnas, textos);
            pieza.clear();
            for (const QList<Valor>& fila : filas) {
                for (const Valor& v : fila)
                    if (v.tipo() == Valor::Tipo::PorOmision)
                        throw Error(
                            QStringLiteral("Una fila para la tabla %1 pide el valor por omisión de una columna, "
                                           "que una tabla derivada no tiene")
                                .arg(tabla));
                tupla.clear();
                agregaFila(tupla, tabla, columnas, fila, nulosPorColumna, textos);
                if (!pieza.isEmpty())
                    pieza += partes.separador;
                agregaFilaDeValores(pieza, tupla);
            }
            return &pieza;
        },
        primerId);
}

QString EscritorDeSentencias::tablaDeValores(const QStringList& columnas, const QList<QList<Valor>>& filas) const {
    QString r = u'(' + sinFilas(columnas);
    const QList<bool> ninguno(columnas.size(), false);
    QString tupla;
    bool primera = true;
    for (const auto& fila : filas) {
        tupla.clear();
        agregaFila(tupla, QStringLiteral("(valores)"), columnas, fila, ninguno, {});
        r += primera ? antesDeLaPrimeraFila() : entreFilas();
        agregaFilaDeValores(r, tupla);
        primera = false;
    }
    r += u')';
    return r;
}

// A derived table of values starts with a SELECT that names its columns and gives no row; the
// rows follow as MariaDB's table value constructor or, on MySQL, a SELECT each.
QString EscritorDeSentencias::sinFilas(const QStringList& columnas) {
    QStringList nulos;
    for (const QString& c : columnas)
        nulos << QStringLiteral("NULL AS `%1`").arg(Literales::identificador(c, QStringLiteral("columna")));
    return QStringLiteral("SELECT %1 FROM DUAL WHERE FALSE").arg(nulos.join(u','));
}

QString EscritorDeSentencias::antesDeLaPrimeraFila() const {
    return m_conexion.m_enlace.esMariaDB() ? QStringLiteral(" UNION ALL VALUES ") : QStringLiteral(" UNION ALL ");
}

QString EscritorDeSentencias::entreFilas() const {
    return m_conexion.m_enlace.esMariaDB() ? QStringLiteral(",") : QStringLiteral(" UNION ALL ");
}

// tupla is "(v1,v2,...)".
void EscritorDeSentencias::agregaFilaDeValores(QString& r, const QString& tupla) const {
    if (m_conexion.m_enlace.esMariaDB()) {
        r += tupla;
    } else {
        r += QStringLiteral("SELECT ");
        r += QStringView(tupla).mid(1, tupla.size() - 2);
    }
}

QString EscritorDeSentencias::nombresDeColumnas(const QString& tabla, const QStringList& columnas) {
    Literales::identificador(tabla, QStringLiteral("tabla"));
    QStringList nombres;
    for (const QString& c : columnas)
        nombres << u'`' + Literales::identificador(c, QStringLiteral("campo de la tabla ") + tabla) + u'`';
    return nombres.join(u',');
}

// "(v1,v2,...)"; an empty text where the column takes NULL for it is NULL, a text as the column
// keeps it (its character set) when textos names the columns'.
void EscritorDeSentencias::agregaFila(QString& tupla, const QString& tabla, const QStringList& columnas,
                                      const QList<Valor>& fila, const QList<bool>& vacioEsNulo,
                                      const QList<ColumnaDeTexto>& textos) {
    if (fila.size() != columnas.size())
        throw Error(QStringLiteral("Una fila para la tabla %1 trae %2 valores para %3 campos")
                        .arg(tabla)
                        .arg(fila.size())
                        .arg(columnas.size()));
    tupla += u'(';
    for (qsizetype i = 0; i < fila.size(); ++i) {
        if (i > 0)
            tupla += u',';
        const Valor& v = fila.at(i);
        if (vacioEsNulo.at(i) && v.tipo() == Valor::Tipo::Texto && v.texto().isEmpty())
            tupla += QLatin1String("NULL");
        else if (v.tipo() == Valor::Tipo::Texto && !vacioEsNulo.at(i) && i < textos.size())
            Literales::agregaTexto(tupla, textoQueCabe(v.texto(), textos.at(i).juego, 0));
        else
            Literales::agregaLiteral(tupla, v);
    }
    tupla += u')';
}

// Which columns take NULL for an empty text (paraColumna), and each text column's character
// set, looked up once rather than per value.
QList<bool> EscritorDeSentencias::vacioEsNulo(const QString& tabla, const QStringList& columnas,
                                              QList<ColumnaDeTexto>& textos) {
    nombresDeColumnas(tabla, columnas);
    QList<bool> nulos;
    nulos.reserve(columnas.size());
    textos.clear();
    for (const QString& c : columnas) {
        nulos << m_catalogo.paraColumna(tabla, c, Valor(QString())).esNulo();
        textos << m_catalogo.texto(tabla, c);
    }
    return nulos;
}

qint64 EscritorDeSentencias::insertaPorPartes(const Partes& partes, const std::function<const QString*()>& pieza,
                                              qint64* primerId) {
    const QByteArray cabezaUtf8 = partes.cabeza.toUtf8();
    const QByteArray separadorUtf8 = partes.separador.toUtf8();
    const QByteArray colaUtf8 = partes.cola.toUtf8();
    qsizetype maximo = m_catalogo.textoMaximoSupuesto();
    qint64 afectadas = 0;
    if (primerId)
        *primerId = 0;
    // The statement is built in UTF-8, as it travels: one copy of it in memory rather than the
    // UTF-16 text and the driver's UTF-8 copy of it. Its beginning names it in the log.
    QByteArray sql;
    QString muestra;
    qsizetype caracteres = 0;
    bool propia = false;
    const auto envia = [&] {
        sql += colaUtf8;
        caracteres += partes.cola.size();
        qint64 id = 0;
        const qint64 filas = m_conexion.ejecutaUtf8(muestra, caracteres, sql, &id);
        if (primerId && *primerId == 0 && filas > 0)
            *primerId = id;
        afectadas += filas;
        sql.clear();
    };
    try {
        while (const QString* t = pieza()) {
            if (t->isEmpty())
                continue;
            const QByteArray fila = t->toUtf8();
            const auto cabe = [&] {
                return sql.size() + separadorUtf8.size() + fila.size() + colaUtf8.size() <= maximo;
            };
            if (!sql.isEmpty() && !cabe())
                maximo = m_catalogo.textoMaximo();
            if (!sql.isEmpty() && !cabe()) {
                // More than one statement: together they are all or nothing, as a single one would be.
                if (partes.enTransaccion && !m_conexion.m_enTransaccion) {
                    m_conexion.BeginTrans();
                    propia = true;
                }
                envia();
            }
            if (sql.isEmpty()) {
                sql += cabezaUtf8;
                muestra = partes.cabeza;
                caracteres = partes.cabeza.size();
            } else {
                sql += separadorUtf8;
                if (muestra.size() < Enlace::kLargoMostrado)
                    muestra += partes.separador;
                caracteres += partes.separador.size();
            }
            sql += fila;
            if (muestra.size() < Enlace::kLargoMostrado)
                muestra += QStringView(*t).left(Enlace::kLargoMostrado - muestra.size() + 1);
            caracteres += t->size();
        }
        if (!sql.isEmpty())
            envia();
        if (propia)
            m_conexion.CommitTrans();
    } catch (const Error&) {
        if (propia && m_conexion.m_enTransaccion) {
            try {
                m_conexion.RollbackTrans();
            } catch (const Error&) {
                // The first failure is the one to report; the server drops the rest with the link.
            }
        }
        throw;
    }
    return afectadas;
}

} // namespace hostlib
