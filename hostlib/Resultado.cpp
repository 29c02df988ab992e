#include "Resultado.h"

#include "Error.h"
#include "MotivoEnEspanol.h"

#include <QDate>
#include <QDateTime>

#include <mysql.h>

#include <utility>

namespace hostlib {

namespace {

// The QVariant kind a column's values come in. The text the server sends is read the same way
// for a stored and a streamed result, so both give the very same values.
int tipoQtDe(const MYSQL_FIELD& f) {
    switch (f.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_YEAR:
        return (f.flags & UNSIGNED_FLAG) && f.type != MYSQL_TYPE_YEAR ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_LONGLONG:
        return (f.flags & UNSIGNED_FLAG) ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double; // its value is the server's exact text, never a binary double
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_BIT:
    case MYSQL_TYPE_GEOMETRY:
        return f.charsetnr == 63 ? QMetaType::QByteArray : QMetaType::QString; // 63: binary
    default:
        return QMetaType::QString; // TIME among them: its range passes a day
    }
}

} // namespace

Resultado::Resultado(st_mysql_res* filas, qint64 afectadas, qint64 idNuevo)
    : m_res(filas), m_afectadas(afectadas), m_idNuevo(idNuevo) {
    m_filas = m_res ? qint64(mysql_num_rows(m_res)) : 0;
    leeColumnas();
}

Resultado::Resultado(st_mysql_res* flujo, st_mysql* enlace, const QString& origen, const QString& donde)
    : m_res(flujo), m_enlace(enlace), m_origen(origen), m_donde(donde), m_filas(-1) {
    leeColumnas();
}

Resultado::~Resultado() {
    termina();
}

Resultado::Resultado(Resultado&& otro) noexcept {
    *this = std::move(otro);
}

Resultado& Resultado::operator=(Resultado&& otro) noexcept {
    if (this != &otro) {
        termina();
        m_res = std::exchange(otro.m_res, nullptr);
        m_enlace = std::exchange(otro.m_enlace, nullptr);
        m_origen = std::move(otro.m_origen);
        m_donde = std::move(otro.m_donde);
        m_columnas = std::move(otro.m_columnas);
        m_fila = std::exchange(otro.m_fila, nullptr);
        m_largos = std::exchange(otro.m_largos, nullptr);
        m_leidas = otro.m_leidas;
        m_filas = otro.m_filas;
        m_afectadas = otro.m_afectadas;
        m_idNuevo = otro.m_idNuevo;
    }
    return *this;
}

void Resultado::termina() {
    // For a streamed result the library reads what is left of the rows first.
    if (m_res)
        mysql_free_result(m_res);
    m_res = nullptr;
    m_fila = nullptr;
    m_largos = nullptr;
}

void Resultado::leeColumnas() {
    if (!m_res)
        return;
    const unsigned n = mysql_num_fields(m_res);
    const MYSQL_FIELD* campos = mysql_fetch_fields(m_res);
    m_columnas.reserve(n);
    for (unsigned i = 0; i < n; ++i)
        m_columnas.append({QString::fromUtf8(campos[i].name), tipoQtDe(campos[i]), int(campos[i].type)});
}

bool Resultado::next() {
    if (!m_res)
        return false;
    m_fila = mysql_fetch_row(m_res);
    m_largos = m_fila ? mysql_fetch_lengths(m_res) : nullptr;
    if (m_fila) {
        ++m_leidas;
        return true;
    }
    revisaElFinal();
    // Let go at once: the link is free for the next statement.
    termina();
    return false;
}

// The end of the rows, or a link cut or frozen on the way (read timeout): only the link's error
// tells the two apart. A stored result was read whole when it was taken.
void Resultado::revisaElFinal() {
    if (!m_enlace || mysql_errno(m_enlace) == 0)
        return;
    throw Error(QStringLiteral("Error al leer las filas de %1 en la base de datos %2 (después de %3 filas): %4")
                    .arg(m_origen, m_donde)
                    .arg(m_leidas)
                    .arg(MotivoEnEspanol::de(int(mysql_errno(m_enlace)), QString::fromUtf8(mysql_error(m_enlace)))));
}

bool Resultado::isNull(int i) const {
    return !m_fila || i < 0 || i >= m_columnas.size() || !m_fila[i];
}

QVariant Resultado::valorDe(int tipoQt, QByteArrayView crudo) {
    const char* dato = crudo.data();
    const qsizetype n = crudo.size();
    switch (tipoQt) {
    case QMetaType::Int:
        return QVariant(QByteArray::fromRawData(dato, n).toInt());
    case QMetaType::UInt:
        return QVariant(QByteArray::fromRawData(dato, n).toUInt());
    case QMetaType::LongLong:
        return QVariant(QByteArray::fromRawData(dato, n).toLongLong());
    case QMetaType::ULongLong:
        return QVariant(QByteArray::fromRawData(dato, n).toULongLong());
    case QMetaType::Double:
        return QVariant(QString::fromLatin1(dato, n));
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(dato, n), Qt::ISODate));
    case QMetaType::QDateTime:
        return QVariant(QDateTime::fromString(QString::fromLatin1(dato, n), Qt::ISODate));
    case QMetaType::QByteArray:
        return QVariant(QByteArray(dato, n));
    default:
        return QVariant(QString::fromUtf8(dato, n));
    }
}

QByteArrayView Resultado::crudo(int i) const {
    if (!m_fila || i < 0 || i >= m_columnas.size() || !m_fila[i])
        return {};
    return QByteArrayView(m_fila[i], qsizetype(m_largos[i]));
}

QVariant Resultado::value(int i) const {
    if (!m_fila || i < 0 || i >= m_columnas.size())
        return QVariant();
    const int tipo = m_columnas.at(i).tipoQt;
    if (!m_fila[i])
        return QVariant(QMetaType(tipo));
    return valorDe(tipo, QByteArrayView(m_fila[i], qsizetype(m_largos[i])));
}

} // namespace hostlib
