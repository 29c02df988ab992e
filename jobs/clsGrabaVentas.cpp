#include "clsGrabaVentas.h"

#include "ComunDeVentas.h"
#include "SesionDeTrabajo.h"

#include <Error.h>
#include <Fechas.h>

#include <algorithm>
#include <limits>

using hostlib::Valor;
using namespace comunDeVentas;

namespace {

const QString kSeccionRelectura = QStringLiteral("Configuración");
const QString kDiasDeRelectura = QStringLiteral("Días de relectura de ventas");
// A year back is as far as the first start's marker reaches; more would only make every run slow.
constexpr int kMaximoDiasDeRelectura = 366;

} // namespace

void clsGrabaVentas::GrabarVentas() {
    SesionDeTrabajo s(m_e, kTrabajo);
    if (!s.abreRemota() || !s.abreLocal())
        return;
    s.ocupa();

    QDate marcador = hostlib::Fechas::aFecha(
        m_e.oBdDLocal->LeeDato(kMarcador, *s.local, QStringLiteral("configura")).texto(), kMarcador);
    // A marker left in the future by a terminal whose clock ran ahead would skip every ticket sold
    // until that day.
    if (marcador > m_e.hoy()) {
        m_e.registra(QStringLiteral("%1: el marcador %2 (%3) está en el futuro; se lee desde hoy, %4")
                         .arg(kTrabajo, kMarcador, marcador.toString(Qt::ISODate), m_e.hoy().toString(Qt::ISODate)));
        marcador = m_e.hoy();
    }
    // The platform's duplicate checks make reading a day twice harmless, so a look-back catches
    // tickets and adjustments entered with a date before the marker.
    const int dias = diasDeRelectura();
    const QString desde = marcador.addDays(-dias).toString(QStringLiteral("yyyy-MM-dd"));
    if (dias > 0)
        m_e.registra(QStringLiteral("%1: el marcador %2 es %3; con %4 días de relectura se lee desde %5")
                         .arg(kTrabajo, kMarcador, marcador.toString(Qt::ISODate))
                         .arg(dias)
                         .arg(desde));

    m_fechaSinHora = s.remota->columnas(kLogSaldos).value(QStringLiteral("fecha")) == QMetaType::QDate;
    PuntosAdicionales(s, desde);
    AjustesDePuntos(s, desde);
    SubeTickets(s, desde, marcador);

    s.libera();
}

int clsGrabaVentas::diasDeRelectura() const {
    const QString texto = m_e.ajustes.lee(kSeccionRelectura, kDiasDeRelectura).trimmed();
    if (texto.isEmpty())
        return 0;
    bool ok = false;
    const int dias = texto.toInt(&ok);
    if (!ok || dias < 0) {
        m_e.registra(QStringLiteral("%1: \"%2\" = \"%3\" en la sección \"%4\" no es un número de días; no se relee")
                         .arg(kTrabajo, kDiasDeRelectura, texto, kSeccionRelectura));
        return 0;
    }
    if (dias > kMaximoDiasDeRelectura) {
        m_e.registra(QStringLiteral("%1: \"%2\" = %3 pasa del máximo; se releen %4 días")
                         .arg(kTrabajo, kDiasDeRelectura)
                         .arg(dias)
                         .arg(kMaximoDiasDeRelectura));
        return kMaximoDiasDeRelectura;
    }
    return dias;
}

qsizetype clsGrabaVentas::tamanoLote() const {
    return std::max(1, m_e.iTamanoLote);
}

void clsGrabaVentas::espera(const QDate& fecha) {
    if (fecha.isValid() && (!m_esperaDesde.isValid() || fecha < m_esperaDesde))
        m_esperaDesde = fecha;
}

void clsGrabaVentas::apartaLaPlataforma(SesionDeTrabajo& s) {
    if (m_plataformaApartada)
        return;
    // The branches of a chain upload to one platform: a branch's statements must not interleave
    // with another's (each is conditional on its rows not being there, but two at once would wait
    // on each other's rows). Held until the job closes its link.
    const QString nombre = hostlib::Conexion::nombreDeCandado(QStringLiteral("tickets.") + s.remota->base());
    // Well under the read timeout: the wait happens on the server.
    const int espera = std::max(1, s.remota->segundosDeEspera() * 3 / 4);
    QString quien;
    if (s.remota->tomaCandado(nombre, espera, &quien) == hostlib::Conexion::Candado::Ocupado)
        throw hostlib::Error(
            QStringLiteral("%1: otra corrida sube movimientos a la base de datos %2 desde hace más de %3 s "
                           "(candado \"%4\" del servidor, tomado por %5); lo que faltaba no se subió y el "
                           "marcador %6 no se movió: la siguiente corrida lo sube")
                .arg(kTrabajo, s.remota->descripcion())
                .arg(espera)
                .arg(nombre, quien.isEmpty() ? QStringLiteral("una conexión que ya terminó") : quien, kMarcador));
    m_plataformaApartada = true;
}

QString clsGrabaVentas::mismoMomento() const {
    // A platform that keeps the day only compares days; one that keeps fractions of a second still
    // matches what was written to the second. A range closed at the second's last microsecond,
    // not "+ 1 second", which overflows on the last second of 9999.
    if (m_fechaSinHora)
        return QStringLiteral("x.Fecha = CAST(v.Fecha AS DATE)");
    return QStringLiteral("x.Fecha BETWEEN CAST(v.Fecha AS DATETIME) AND "
                          "CAST(v.Fecha AS DATETIME(6)) + INTERVAL 999999 MICROSECOND");
}

QString clsGrabaVentas::momentoDeLlave(const QString& momento) const {
    return m_fechaSinHora ? momento.left(10) : momento;
}

bool clsGrabaVentas::EsNumerico(const QString& texto) {
    // Only ASCII digits: other scripts' digits are no number the database reads.
    for (QChar c : texto)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

std::optional<qint64> clsGrabaVentas::ClaveDeCliente(const QString& texto) {
    if (texto.isEmpty() || !EsNumerico(texto))
        return std::nullopt;
    bool ok = false;
    const qint64 numero = texto.toLongLong(&ok);
    // The platform keeps its customer ids in a 32-bit column, as the customer import reads them: a
    // larger key is no platform customer, and its row would be refused and stop every later run.
    if (!ok || numero > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return numero;
}
