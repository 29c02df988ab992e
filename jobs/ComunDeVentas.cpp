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

std::optional<QTime> horaDe(const Valor& v) {
    const auto valida = [](const QTime& h) { return h.isValid() ? std::optional<QTime>(h) : std::nullopt; };
    if (v.tipo() == Valor::Tipo::Hora)
        return valida(v.aHora());
    if (v.tipo() == Valor::Tipo::FechaHora)
        return valida(v.aFechaHora().time());
    const QString t = v.texto().trimmed();
    for (const char* formato : {"H:m:s", "H:m"}) {
        const QTime hora = QTime::fromString(t, QLatin1String(formato));
        if (hora.isValid())
            return hora;
    }
    return std::nullopt;
}

QString fechaHora(const QDate& fecha, const QTime& hora) {
    return fecha.toString(QStringLiteral("yyyy-MM-dd ")) + hora.toString(QStringLiteral("HH:mm:ss"));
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
