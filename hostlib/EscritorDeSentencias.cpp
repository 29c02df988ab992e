#include "EscritorDeSentencias.h"

#include "CargaEnMemoria.h"
#include "Conexion.h"
#include "CosturasDePrueba.h"
#include "Enlace.h"
#include "Error.h"
#include "Literales.h"
#include "Simulacion.h"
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
    const QString vacia = cabezaCondicional(tabla, columnas) + u'(' + sinFilas(columnas);
    const QString cola = u')' + colaCondicional(tabla, existe);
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
                revisaFila(tabla, columnas, fila, QStringLiteral("una tabla derivada"));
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

qint64 EscritorDeSentencias::insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                              qsizetype grupos,
                                              const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo,
                                              qint64* primerId) {
    // A simulation counts what each statement would write: the load's INSERT goes among others.
    if (!m_sinCarga && m_conexion.m_enlace.admiteCargaLocal() && !Simulacion::activa() && grupos > 0 &&
        grupos >= CosturasDePrueba::filasParaCargar())
        if (const std::optional<qint64> agregadas = cargaFaltantes(tabla, columnas, existe, grupos, grupo, primerId))
            return *agregadas;
    qsizetype i = 0;
    return insertaFaltantes(
        tabla, columnas, existe,
        [&](QList<QList<Valor>>& filas) {
            if (i >= grupos)
                return false;
            grupo(i++, filas);
            return true;
        },
        primerId);
}

QString EscritorDeSentencias::condicionDeLlave(const QString& tabla, const QString& columna) {
    const QString nombre = Literales::identificador(columna, QStringLiteral("campo de la tabla ") + tabla);
    const QString existe =
        QStringLiteral("x.`%1` = ").arg(nombre) + m_catalogo.enJuegoDe(tabla, nombre, QStringLiteral("v.`%1`").arg(nombre));
    if (m_catalogo.llaveDeUnaColumna(tabla).compare(nombre, Qt::CaseInsensitive) == 0)
        m_condicionesDeLlave.insert(tabla, existe);
    return existe;
}

QString EscritorDeSentencias::cabezaCondicional(const QString& tabla, const QStringList& columnas) const {
    QStringList deV;
    for (const QString& c : columnas)
        deV << QStringLiteral("v.`%1`").arg(c);
    return QStringLiteral("INSERT INTO `%1` (%2) SELECT %3 FROM ")
        .arg(tabla, nombresDeColumnas(tabla, columnas), deV.join(u','));
}

// Joined and kept where the table's key comes out NULL, when the table has a key that is never
// NULL: measured on MariaDB, NOT EXISTS took the server about 1.6 times as long once the rows
// were there.
QString EscritorDeSentencias::colaCondicional(const QString& tabla, const QString& existe) const {
    const QString llave = m_catalogo.llave(tabla);
    return llave.isEmpty()
               ? QStringLiteral(" AS v WHERE NOT EXISTS (SELECT 1 FROM `%1` AS x WHERE %2)").arg(tabla, existe)
               : QStringLiteral(" AS v LEFT JOIN `%1` AS x ON %2 WHERE x.`%3` IS NULL").arg(tabla, existe, llave);
}

// The server's settings (local_infile off: 1148 on MariaDB and older MySQL, 4166 on newer MariaDB,
// 3948 on MySQL 8; a MySQL keeping GTID consistency refuses temporary tables inside a transaction,
// 3748, or made by a SELECT, 1786; one that asks every table for a primary key, 3750), a server too
// old for GET DIAGNOSTICS (1064: the INSERT after it is the statements' own, which would fail the
// same way), the user's rights for a temporary table (1044, 1142), or a request of the server's
// that CargaEnMemoria did not answer (2000, 2068).
const QList<int> EscritorDeSentencias::kSinCarga = {1148, 4166, 3948, 3748, 1786, 3750, 1064, 1044, 1142, 2000, 2068};

std::optional<qint64> EscritorDeSentencias::cargaFaltantes(
    const QString& tabla, const QStringList& columnas, const QString& existe, qsizetype grupos,
    const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo, qint64* primerId) {
    // Every row is looked at before anything is sent, so that a row this layer refuses never
    // leaves part of the batch on its way.
    QList<QList<Valor>> grupoDeFilas;
    qint64 lineas = 0;
    for (qsizetype i = 0; i < grupos; ++i) {
        grupoDeFilas.clear();
        grupo(i, grupoDeFilas);
        for (const QList<Valor>& fila : grupoDeFilas)
            revisaFila(tabla, columnas, fila, QStringLiteral("una carga de filas"));
        lineas += grupoDeFilas.size();
    }
    if (lineas == 0)
        return 0;

    // The rows are written as the server takes them, some groups at a time; each load starts
    // from the first.
    QList<ColumnaDeTexto> textos;
    const QList<bool> nulos = vacioEsNulo(tabla, columnas, textos);
    qsizetype siguiente = 0;
    const CargaEnMemoria::Fuente fuente = [&](QByteArray& pieza) {
        constexpr qsizetype kPieza = 256 * 1024;
        while (siguiente < grupos && pieza.size() < kPieza) {
            grupoDeFilas.clear();
            grupo(siguiente++, grupoDeFilas);
            for (const QList<Valor>& fila : grupoDeFilas)
                agregaLinea(pieza, fila, nulos, textos);
        }
        return !pieza.isEmpty();
    };
    const QString nombres = nombresDeColumnas(tabla, columnas);
    QList<Enlace::Respuesta> respuestas;

    // Straight into the table when its primary key is the condition itself, inside the caller's
    // transaction: the key leaves out the rows the table has (IGNORE), the savepoint undoes the
    // load when it did anything but store every row unchanged, and the rows then go the way below.
    // The server copies the rows once instead of twice.
    if (!primerId && m_conexion.m_enTransaccion && m_condicionesDeLlave.value(tabla) == existe &&
        m_catalogo.transaccional(tabla)) {
        const QString texto = QStringLiteral("SAVEPOINT lq_carga; LOAD DATA LOCAL INFILE '%1' IGNORE INTO TABLE `%2` "
                                             "CHARACTER SET utf8mb4 (%3)")
                                  .arg(QLatin1String(CargaEnMemoria::kNombre), tabla, nombres);
        if (!m_conexion.enviaVarias(texto, texto.toUtf8(), &fuente, kSinCarga, respuestas)) {
            m_sinCarga = true;
            return std::nullopt;
        }
        if (respuestas.size() == 2 && respuestas.at(1).avisos == 0 && respuestas.at(1).filas == lineas)
            return lineas;
        m_conexion.Execute(QStringLiteral("ROLLBACK TO SAVEPOINT lq_carga"));
        siguiente = 0;
    }

    // One text, two round trips (the statements, then the rows the server asks for). The
    // temporary table, made anew for each batch (dropping it costs less than deleting its rows),
    // has the table's own column types without its keys, checks and triggers: a value loads as the
    // column would take it, and the table's rules judge the rows when the INSERT copies them. A
    // load that the server had to change a value for (a warning: a NULL for a NOT NULL column, a
    // number cut) or that did not take every row copies nothing, and the rows go as statements
    // instead, to meet the server's own judgement.
    const QString carga = QStringLiteral("lq_carga_") + tabla;
    const QString inserta = cabezaCondicional(tabla, columnas) + u'`' + carga + u'`' + colaCondicional(tabla, existe) +
                            QStringLiteral(" AND @lq_avisos_de_carga = 0 AND @lq_filas_de_carga = %1").arg(lineas);
    const QString texto =
        QStringLiteral("DROP TEMPORARY TABLE IF EXISTS `%1`; CREATE TEMPORARY TABLE `%1` SELECT %2 FROM `%3` LIMIT 0; "
                       "LOAD DATA LOCAL INFILE '%4' INTO TABLE `%1` CHARACTER SET utf8mb4 (%2); "
                       "GET DIAGNOSTICS @lq_avisos_de_carga = NUMBER, @lq_filas_de_carga = ROW_COUNT; ")
            .arg(carga, nombres, tabla, QLatin1String(CargaEnMemoria::kNombre)) +
        inserta;
    if (!m_conexion.enviaVarias(texto, texto.toUtf8(), &fuente, kSinCarga, respuestas)) {
        m_sinCarga = true;
        return std::nullopt;
    }
    if (respuestas.size() < 5 || respuestas.at(2).avisos > 0 || respuestas.at(2).filas != lineas)
        return std::nullopt;
    const Enlace::Respuesta& insert = respuestas.at(4);
    if (insert.id != 0) {
        m_conexion.m_ultimoId = insert.id;
        m_conexion.anotaIds(inserta, insert.filas);
    }
    if (primerId)
        *primerId = insert.filas > 0 ? insert.id : 0;
    return insert.filas;
}

void EscritorDeSentencias::revisaFila(const QString& tabla, const QStringList& columnas, const QList<Valor>& fila,
                                      const QString& que) {
    if (fila.size() != columnas.size())
        throw Error(QStringLiteral("Una fila para la tabla %1 trae %2 valores para %3 campos")
                        .arg(tabla)
                        .arg(fila.size())
                        .arg(columnas.size()));
    for (const Valor& v : fila)
        if (v.tipo() == Valor::Tipo::PorOmision)
            throw Error(QStringLiteral("Una fila para la tabla %1 pide el valor por omisión de una columna, que %2 "
                                       "no tiene")
                            .arg(tabla, que));
}

void EscritorDeSentencias::agregaLinea(QByteArray& datos, const QList<Valor>& fila, const QList<bool>& vacioEsNulo,
                                       const QList<ColumnaDeTexto>& textos) {
    const auto escapa = [&](const QByteArray& texto) {
        for (const char c : texto) {
            switch (c) {
            case '\\': datos += "\\\\"; break;
            case '\t': datos += "\\t"; break;
            case '\n': datos += "\\n"; break;
            case '\r': datos += "\\r"; break;
            case '\0': datos += "\\0"; break;
            default: datos += c;
            }
        }
    };
    for (qsizetype i = 0; i < fila.size(); ++i) {
        if (i > 0)
            datos += '\t';
        const Valor& v = fila.at(i);
        switch (v.tipo()) {
        case Valor::Tipo::Nulo:
        case Valor::Tipo::PorOmision: // refused by revisaFila before
            datos += "\\N";
            break;
        case Valor::Tipo::Texto:
            if (vacioEsNulo.at(i) && v.texto().isEmpty())
                datos += "\\N";
            else if (!vacioEsNulo.at(i) && i < textos.size())
                escapa(textoQueCabe(v.texto(), textos.at(i).juego, 0).toUtf8());
            else
                escapa(v.texto().toUtf8());
            break;
        case Valor::Tipo::Fecha:
        case Valor::Tipo::Hora:
        case Valor::Tipo::FechaHora:
            if (v.aVariant().isNull()) {
                datos += "\\N";
                break;
            }
            escapa(v.texto().toUtf8());
            break;
        case Valor::Tipo::Decimal:
            datos += v.texto().toUtf8(); // its exact text, which the server converts without rounding
            break;
        default:
            datos += Literales::literal(v).toUtf8(); // a whole or real number as a literal has it
        }
    }
    datos += '\n';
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
