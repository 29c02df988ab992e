#include "ComunDeVentas.h"

#include "NombresDeTrabajos.h"
#include "SesionDeTrabajo.h"

#include <QStringList>

using hostlib::Valor;

namespace comunDeVentas {

const QString& kTrabajo = NombresDeTrabajos::grabarVentas;
const QString kMarcador = QStringLiteral("UFS_Quirolan");
const QString kLogSaldos = QStringLiteral("log_saldos");
const QChar kSeparador(0x1F);
const QString kFormatoMomento = QStringLiteral("yyyy-MM-dd HH:mm:ss");

namespace {

// "h:m" or "h:m:s" with one or two digits each, as QTime::fromString reads "H:m:s" and "H:m";
// nullopt for any other text, which goes the long way. Every ticket's time is such a text, and
// the general parser costs more than the rest of the ticket.
std::optional<QTime> horaEnCifras(QStringView t) {
    int campos[3] = {0, 0, 0};
    int n = 0, cifras = 0;
    for (const QChar c : t) {
        if (c == u':') {
            if (cifras == 0 || ++n > 2)
                return std::nullopt;
            cifras = 0;
        } else if (c >= u'0' && c <= u'9' && cifras < 2) {
            campos[n] = campos[n] * 10 + (c.unicode() - u'0');
            ++cifras;
        } else {
            return std::nullopt;
        }
    }
    if (cifras == 0 || n == 0)
        return std::nullopt;
    const QTime hora(campos[0], campos[1], campos[2]);
    return hora.isValid() ? std::optional<QTime>(hora) : std::nullopt;
}

} // namespace

std::optional<QTime> horaDe(const Valor& v) {
    const auto valida = [](const QTime& h) { return h.isValid() ? std::optional<QTime>(h) : std::nullopt; };
    if (v.tipo() == Valor::Tipo::Hora)
        return valida(v.aHora());
    if (v.tipo() == Valor::Tipo::FechaHora)
        return valida(v.aFechaHora().time());
    const QString t = v.texto().trimmed();
    if (const std::optional<QTime> hora = horaEnCifras(t))
        return hora;
    for (const char* formato : {"H:m:s", "H:m"}) {
        const QTime hora = QTime::fromString(t, QLatin1String(formato));
        if (hora.isValid())
            return hora;
    }
    return std::nullopt;
}

// Valor's own texts of a date and a time: "yyyy-MM-dd" and "HH:mm:ss", without the locale-aware
// formatter's cost on every ticket.
QString fechaHora(const QDate& fecha, const QTime& hora) {
    if (!fecha.isValid() || !hora.isValid())
        return fecha.toString(QStringLiteral("yyyy-MM-dd ")) + hora.toString(QStringLiteral("HH:mm:ss"));
    return Valor(fecha).texto() + u' ' + Valor(hora).texto();
}

QString comparable(const QString& texto) {
    QString t = texto;
    while (t.endsWith(u' '))
        t.chop(1);
    t = t.normalized(QString::NormalizationForm_D);
    t.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return t.toUpper();
}

qint64 cuantos(SesionDeTrabajo& s, hostlib::Conexion& cnn, const QString& fuente, const QString& desde) {
    if (!s.conAvance())
        return -1;
    hostlib::Resultado q = desde.isEmpty()
                               ? cnn.consulta(QStringLiteral("SELECT COUNT(*) FROM ") + fuente)
                               : cnn.consulta(QStringLiteral("SELECT COUNT(*) FROM ") + fuente, {Valor(desde)});
    return q.next() ? q.value(0).toLongLong() : 0;
}

QString lineaDeAvance(qint32 fila, qint64 total, const QString& identificacion) {
    return QStringLiteral("%1 de %2\r\n%3").arg(fila).arg(total).arg(identificacion);
}

} // namespace comunDeVentas
