#include "FilaLeida.h"

#include "Error.h"
#include "Resultado.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include <mysql.h>

namespace hostlib {

namespace {

// "hh:mm:ss" as QTime::fromString reads it, without the general parser's cost on every row; a
// null time for anything else.
QTime horaDelDia(QByteArrayView t) {
    const auto cifra = [&](qsizetype i) { return t.at(i) >= '0' && t.at(i) <= '9' ? t.at(i) - '0' : -100; };
    if (t.size() != 8 || t.at(2) != ':' || t.at(5) != ':')
        return {};
    const int h = cifra(0) * 10 + cifra(1), m = cifra(3) * 10 + cifra(4), s = cifra(6) * 10 + cifra(7);
    return h >= 0 && m >= 0 && s >= 0 ? QTime(h, m, s) : QTime();
}

// "yyyy-MM-dd hh:mm:ss" as the date and the time it shows (how Valor keeps a date-time), without
// going through local time: that costs the C library a look at the machine's zone on every row.
// An invalid date-time for anything else.
QDateTime momentoDelDia(QByteArrayView t) {
    if (t.size() != 19 || t.at(4) != '-' || t.at(7) != '-' || t.at(10) != ' ')
        return {};
    int y = 0;
    for (qsizetype i = 0; i < 4; ++i) {
        if (t.at(i) < '0' || t.at(i) > '9')
            return {};
        y = y * 10 + (t.at(i) - '0');
    }
    const auto cifras = [&](qsizetype i) {
        return t.at(i) >= '0' && t.at(i) <= '9' && t.at(i + 1) >= '0' && t.at(i + 1) <= '9'
                   ? (t.at(i) - '0') * 10 + (t.at(i + 1) - '0')
                   : -1;
    };
    const QDate fecha(y, cifras(5), cifras(8));
    const QTime hora = horaDelDia(t.sliced(11));
    return fecha.isValid() && hora.isValid() ? QDateTime(fecha, hora, Qt::UTC) : QDateTime();
}

} // namespace

FilaLeida::Forma::Forma(const QString& tabla_, const Resultado& filas) : tabla(tabla_) {
    for (int i = 0; i < filas.columnas(); ++i) {
        nombres << filas.nombre(i);
        tiposQt << filas.tipoQt(i);
        tiposMysql << filas.tipoMysql(i);
    }
}

int FilaLeida::Forma::indice(const QString& nombre, qsizetype& pista) const {
    const qsizetype n = nombres.size();
    if (pista < n && nombres.at(pista) == nombre)
        return int(pista++);
    for (qsizetype k = 0; k < n; ++k) {
        if (nombres.at(k) == nombre) {
            pista = k + 1;
            return int(k);
        }
    }
    for (qsizetype k = 0; k < n; ++k) {
        if (nombres.at(k).compare(nombre, Qt::CaseInsensitive) == 0)
            return int(k);
    }
    return -1;
}

Valor FilaLeida::Forma::valor(int i, QByteArrayView crudo) const {
    if (crudo.isNull())
        return Valor();
    const int tipoQt = tiposQt.at(i);
    const int tipo = tiposMysql.at(i);
    // Texts, nearly every value a job reads, straight from their bytes.
    if (tipoQt == QMetaType::QString && tipo != MYSQL_TYPE_TIME)
        return Valor(QString::fromUtf8(crudo));
    if (tipo == MYSQL_TYPE_TIME)
        if (const QTime hora = horaDelDia(crudo); hora.isValid())
            return Valor(hora);
    if (tipoQt == QMetaType::QDateTime)
        if (const QDateTime momento = momentoDelDia(crudo); momento.isValid())
            return Valor(momento);
    const QVariant v = Resultado::valorDe(tipoQt, crudo);
    if (!v.isValid() || v.isNull())
        return Valor();
    if (tipoQt == QMetaType::Double) {
        // A DECIMAL arrives as the server's exact text.
        const QString texto = v.toString();
        if (tipo == MYSQL_TYPE_FLOAT || tipo == MYSQL_TYPE_DOUBLE)
            return Valor(v.toDouble());
        static const QRegularExpression exacto(QStringLiteral("^[+-]?\\d+(\\.\\d+)?$"));
        if (tipo == MYSQL_TYPE_DECIMAL || tipo == MYSQL_TYPE_NEWDECIMAL || exacto.match(texto).hasMatch())
            return Valor::decimal(texto);
        return Valor(v.toDouble());
    }
    // TIME comes as text, since the server's range exceeds one day; a time of day is still a time.
    if (tipo == MYSQL_TYPE_TIME) {
        const QTime hora = QTime::fromString(v.toString(), QStringLiteral("hh:mm:ss"));
        if (hora.isValid())
            return Valor(hora);
    }
    return Valor::desdeVariant(v);
}

FilaLeida::FilaLeida(std::shared_ptr<const Forma> forma, const Resultado& filas) : m_forma(std::move(forma)) {
    const int n = filas.columnas();
    m_campos.reserve(2 * n);
    qsizetype total = 0;
    for (int i = 0; i < n; ++i)
        total += filas.crudo(i).size();
    m_datos.reserve(total);
    for (int i = 0; i < n; ++i) {
        const QByteArrayView crudo = filas.crudo(i);
        m_campos << qint32(m_datos.size()) << (crudo.isNull() ? -1 : qint32(crudo.size()));
        m_datos += crudo;
    }
}

Valor FilaLeida::Campo(const QString& nombre) const {
    const int i = m_forma ? m_forma->indice(nombre, m_pista) : -1;
    if (i < 0)
        throw Error(QStringLiteral("El campo %1 no existe en la consulta de la tabla %2")
                        .arg(nombre, m_forma ? m_forma->tabla : QString()));
    const qint32 largo = m_campos.at(2 * i + 1);
    if (largo < 0)
        return Valor();
    // Not a null view for an empty text: only NULL is one.
    return m_forma->valor(i, QByteArrayView(m_datos.constData() + m_campos.at(2 * i), largo));
}

} // namespace hostlib
