#include "CatalogoDeColumnas.h"

#include "Enlace.h"
#include "Error.h"
#include "Literales.h"
#include "TextoDeColumna.h"

#include <QVariant>

#include <algorithm>

namespace hostlib {

namespace {

QMetaType::Type tipoDeColumna(const QString& tipoSql) {
    const QString t = tipoSql.toLower();
    if (t.endsWith(QStringLiteral("int")) || t == QStringLiteral("bit") || t == QStringLiteral("year"))
        return QMetaType::LongLong;
    if (t == QStringLiteral("decimal") || t == QStringLiteral("numeric") || t == QStringLiteral("float") ||
        t == QStringLiteral("double") || t == QStringLiteral("real"))
        return QMetaType::Double;
    if (t == QStringLiteral("date"))
        return QMetaType::QDate;
    if (t == QStringLiteral("time"))
        return QMetaType::QTime;
    if (t == QStringLiteral("datetime") || t == QStringLiteral("timestamp"))
        return QMetaType::QDateTime;
    return QMetaType::QString;
}

// Statements are sized in UTF-8 bytes to fill the server's max_allowed_packet, less room for the
// protocol. Until the server is asked, the smallest packet a server may have (1 MB) is assumed. The
// cap keeps the statement (built once, in UTF-8) well inside the program's memory budget; more
// would save few round trips.
constexpr qsizetype kTextoSeguro = 256 * 1024;
constexpr qsizetype kTextoTope = 8 * 1024 * 1024;
constexpr qsizetype kMargenDelPaquete = 64 * 1024;

qsizetype textoMaximoPara(qint64 paquete) {
    return std::clamp<qint64>(paquete - kMargenDelPaquete, kTextoSeguro, kTextoTope);
}

} // namespace

const QHash<QString, QMetaType::Type>& CatalogoDeColumnas::columnas(const QString& tabla) {
    const auto hallada = m_columnas.constFind(tabla);
    if (hallada != m_columnas.constEnd())
        return hallada.value();
    // Metadata, not one of the program's statements: it is neither counted nor made to fail. One
    // round trip with the name escaped here rather than a prepared statement's three; the server's
    // packet size comes along, for the statements that will store into the table.
    const QString nombre = Literales::literal(Valor(tabla));
    const QString sql =
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME, CHARACTER_MAXIMUM_LENGTH, "
                       "@@max_allowed_packet, COLLATION_NAME, COLUMN_KEY = 'PRI' AND IS_NULLABLE = 'NO', "
                       "COLUMN_KEY = 'PRI', (SELECT ENGINE FROM information_schema.TABLES "
                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1) "
                       "FROM information_schema.COLUMNS "
                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = %1")
            .arg(nombre);
    Resultado q = m_enlace.pregunta(QStringLiteral("leer las columnas de la tabla ") + tabla, sql);
    QHash<QString, QMetaType::Type> tipos;
    QHash<QString, ColumnaDeTexto> textos;
    while (q.next()) {
        const QString nombre = q.value(0).toString().toLower();
        const QString tipo = q.value(1).toString().toLower();
        tipos.insert(nombre, tipoDeColumna(tipo));
        if (!q.isNull(2)) {
            const bool conLargo = tipo == QLatin1String("char") || tipo == QLatin1String("varchar");
            textos.insert(nombre,
                          {q.value(2).toString(), conLargo ? q.value(3).toLongLong() : 0, q.value(5).toString()});
        }
        if (m_textoMaximo == 0)
            m_textoMaximo = textoMaximoPara(q.value(4).toLongLong());
        if (q.value(6).toBool() && !m_llaves.contains(tabla))
            m_llaves.insert(tabla, q.value(0).toString());
        if (q.value(7).toBool())
            m_columnasDeLaLlave[tabla] << q.value(0).toString();
        m_transaccionales.insert(tabla, q.value(8).toString().compare(QLatin1String("InnoDB"), Qt::CaseInsensitive) == 0);
    }
    if (tipos.isEmpty())
        throw Error(QStringLiteral("La tabla %1 no existe en la base de datos %2").arg(tabla, m_enlace.descripcion()));
    m_textos.insert(tabla, textos);
    return m_columnas.insert(tabla, tipos).value();
}

CatalogoDeColumnas::ColumnaDeTexto CatalogoDeColumnas::texto(const QString& tabla, const QString& columna) {
    columnas(tabla);
    return m_textos.value(tabla).value(columna.toLower());
}

QString CatalogoDeColumnas::llave(const QString& tabla) {
    columnas(tabla);
    return m_llaves.value(tabla);
}

QString CatalogoDeColumnas::llaveDeUnaColumna(const QString& tabla) {
    columnas(tabla);
    const QStringList llave = m_columnasDeLaLlave.value(tabla);
    return llave.size() == 1 ? llave.first() : QString();
}

bool CatalogoDeColumnas::transaccional(const QString& tabla) {
    columnas(tabla);
    return m_transaccionales.value(tabla);
}

qsizetype CatalogoDeColumnas::textoMaximo() {
    if (m_textoMaximo > 0)
        return m_textoMaximo;
    // Metadata, like the columns of a table: neither counted nor made to fail.
    Resultado q;
    qint64 paquete = 0;
    if (m_enlace.envia(QByteArrayLiteral("SELECT @@max_allowed_packet"), &q) && q.next())
        paquete = q.value(0).toLongLong();
    m_textoMaximo = textoMaximoPara(paquete);
    return m_textoMaximo;
}

qsizetype CatalogoDeColumnas::textoMaximoSupuesto() const {
    return m_textoMaximo > 0 ? m_textoMaximo : kTextoSeguro;
}

Valor CatalogoDeColumnas::paraColumna(const QString& tabla, const QString& columna, const Valor& valor) {
    const auto& tipos = columnas(tabla);
    const auto tipo = tipos.constFind(columna.toLower());
    if (tipo == tipos.constEnd())
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    if (valor.tipo() == Valor::Tipo::Texto && valor.texto().isEmpty() && tipo.value() != QMetaType::QString)
        return Valor();
    return valor;
}

QString CatalogoDeColumnas::comoLoGuarda(const QString& tabla, const QString& columna, const QString& texto) {
    if (!columnas(tabla).contains(columna.toLower()))
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    return textoQueCabe(texto, c.juego, c.largo);
}

QString CatalogoDeColumnas::igualComoLoGuarda(const QString& tabla, const QString& columna, const QString& expresion,
                                              const QString& guardado) {
    comoLoGuarda(tabla, columna, QString());
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    QString r = expresion;
    if (c.largo > 0)
        r = QStringLiteral("LEFT(%1, %2)").arg(r).arg(c.largo);
    // Converting up never fails; converting down to the column's set would, in strict mode.
    r = QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(r);
    const QString juego = c.juego.toLower();
    if (juego.isEmpty() || juego == QLatin1String("utf8mb4") || juego == QLatin1String("binary"))
        return r + QStringLiteral(" = ") + guardado;
    // LIKE's own characters taken literally, and "?" as any one character.
    return r + QStringLiteral(" LIKE REPLACE(REPLACE(REPLACE(REPLACE(") + guardado +
           QStringLiteral(", '\\\\', '\\\\\\\\'), '%', '\\\\%'), '_', '\\\\_'), '?', '_')");
}

QString CatalogoDeColumnas::enJuegoDe(const QString& tabla, const QString& columna, const QString& expresion) {
    if (!columnas(tabla).contains(columna.toLower()))
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    // utf8mb3 holds less than utf8mb4, yet the server converts the column up to compare.
    if (c.juego.isEmpty() || c.juego.startsWith(QLatin1String("utf8")))
        return expresion;
    // In the column's own collation too: the character set's default may not be the column's.
    return QStringLiteral("CONVERT(%1 USING %2) COLLATE %3")
        .arg(expresion, Literales::identificador(c.juego, QStringLiteral("juego de caracteres")),
             Literales::identificador(c.cotejo, QStringLiteral("cotejamiento")));
}

} // namespace hostlib
