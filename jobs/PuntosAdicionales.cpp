// Phase 1 of the sales upload: the platform's bonus points (log_saldos rows marked Adicional) down
// into the host's point statement, each movement once.
#include "clsGrabaVentas.h"

#include "ApartaRechazos.h"
#include "ComunDeVentas.h"
#include "LoteDeFilas.h"
#include "Reintenta.h"
#include "SesionDeTrabajo.h"
#include "Textos.h"
#include "Transaccion.h"

#include <Error.h>
#include <Movimientos.h>

#include <QSet>

#include <algorithm>

using hostlib::Valor;
using namespace comunDeVentas;

struct clsGrabaVentas::Adicional {
    QString id; // id_transaccion, for the log
    QString cliente;
    QDate fecha;
    QString hora;
    QString razon; // already cut to the statement's length
    bool entrada = false;
    Valor puntos;
};

void clsGrabaVentas::PuntosAdicionales(SesionDeTrabajo& s, const QString& desde) {
    const qint64 omitidasAntes = s.omitidas();
    m_adicionalesGrabados = 0;
    m_adicionalesExistentes = 0;
    m_idsDeAdicionales.clear();
    qint64 leidos = 0;
    const QString fuente = QStringLiteral("log_saldos where Fecha>=? and Adicional=1");
    const qint64 total = cuantos(s, *s.remota, fuente, desde);
    const auto omite = [&](const QString& id, const QDate& fecha, const QString& columna, const QString& motivo) {
        if (s.omite(QStringLiteral("log_saldos"), QStringLiteral("id_transaccion ") + id, columna, motivo))
            espera(fecha);
    };
    LoteDeFilas<Adicional> lote(tamanoLote(), [&](const QList<Adicional>& filas) {
        if (filas.isEmpty())
            return;
        s.antesDeEscribir();
        QList<RechazoDe<Adicional>> rechazados;
        reintentaLote([&] {
            rechazados.clear();
            GrabaAdicionales(*s.local, filas, rechazados);
        });
        for (const auto& [a, motivo] : rechazados)
            omite(a.id, a.fecha, QStringLiteral("(la fila)"), motivo);
    });
    if (m_e.oBdDRemota->RecorreTabla(s.rs, *s.remota, fuente, {}, {Valor(desde)})) {
        qint32 fila = 0;
        while (!s.rs->Eof()) {
            ++fila;
            s.progreso([&] {
                return QStringLiteral("Leyendo puntos adicionales\r\n") +
                       lineaDeAvance(fila, total, QStringLiteral("Id: ") + s.rs->Campo("id_transaccion").texto());
            });
            ++leidos;
            auto adicional = adicionalDe(*s.rs);
            if (const Falta* falta = std::get_if<Falta>(&adicional)) {
                omite(s.rs->Campo("id_transaccion").texto(), s.rs->Campo("Fecha").aFecha(), falta->columna,
                      falta->motivo);
                s.rs->MoveNext();
                continue;
            }
            lote.agrega(std::get<Adicional>(std::move(adicional)));
            s.rs->MoveNext();
        }
        lote.termina();
    }
    s.resumen(kTrabajo + QStringLiteral(", puntos adicionales"), QStringLiteral("grabados"),
              {leidos, m_adicionalesGrabados, m_adicionalesExistentes}, s.omitidas() - omitidasAntes);
}

bool clsGrabaVentas::esAdicionalDeEstaCorrida(qint64 id) const {
    // The runs are disjoint and in order.
    const auto despues = std::upper_bound(m_idsDeAdicionales.cbegin(), m_idsDeAdicionales.cend(), id,
                                          [](qint64 v, const std::pair<qint64, qint64>& r) { return v < r.first; });
    return despues != m_idsDeAdicionales.cbegin() && id <= std::prev(despues)->second;
}

std::variant<clsGrabaVentas::Adicional, clsGrabaVentas::Falta> clsGrabaVentas::adicionalDe(hostlib::Recordset& rs) {
    Adicional a;
    const Valor cliente = rs.Campo("id_cliente");
    if (cliente.esNulo())
        return Falta{QStringLiteral("id_cliente"), QStringLiteral("es NULL")};
    a.cliente = QString::number(cliente.aEntero());
    const Valor fecha = rs.Campo("Fecha");
    if (fecha.esNulo())
        return Falta{QStringLiteral("Fecha"), QStringLiteral("es NULL")};
    const QDateTime momento = fecha.aFechaHora();
    a.fecha = momento.date();
    // To the second, as the statement's Hora holds it: fractions the platform keeps are dropped.
    a.hora = momento.time().toString(QStringLiteral("HH:mm:ss"));
    a.razon = primerosCaracteres(rs.Campo("razon").texto(), kLargoConcepto);
    // As the platform's collation compares it: "Abono " and "abóno" are credits too.
    a.entrada = comparable(rs.Campo("operacion").texto()) == QStringLiteral("ABONO");
    a.id = rs.Campo("id_transaccion").texto();
    a.puntos = rs.Campo("puntos");
    if (a.puntos.esNulo())
        return Falta{QStringLiteral("puntos"), QStringLiteral("es NULL")};
    return a;
}

void clsGrabaVentas::GrabaPuntosAdicionales(hostlib::Conexion& cnn, hostlib::Recordset& rs) {
    auto adicional = adicionalDe(rs);
    if (const Falta* falta = std::get_if<Falta>(&adicional))
        throw hostlib::Error(
            QStringLiteral("%1: el movimiento id_transaccion %2 de log_saldos no se puede grabar, %3 %4")
                .arg(kTrabajo, rs.Campo("id_transaccion").texto(), falta->columna, falta->motivo));
    QList<RechazoDe<Adicional>> rechazados;
    GrabaAdicionales(cnn, {std::get<Adicional>(std::move(adicional))}, rechazados);
    if (!rechazados.isEmpty())
        throw hostlib::Error(QStringLiteral("%1: el movimiento id_transaccion %2 de log_saldos no se puede grabar: %3")
                                 .arg(kTrabajo, rs.Campo("id_transaccion").texto(), rechazados.first().second));
}

void clsGrabaVentas::GrabaAdicionales(hostlib::Conexion& cnn, QList<Adicional> lote,
                                      QList<RechazoDe<Adicional>>& rechazados) {
    if (lote.isEmpty())
        return;
    // The reason as the statement keeps it (a latin1 table turns what it cannot hold into "?"), so
    // that the insert's condition finds what an earlier run stored and the read-back its own rows.
    for (Adicional& a : lote)
        a.razon = cnn.comoLoGuarda(QStringLiteral("edoctapuntos"), QStringLiteral("Concepto"), a.razon);
    auto movimientos = hostlib::CreaObjeto<hostlib::Movimientos>(QStringLiteral("vxmc5.Movimientos"));

    // A movement's key as the host's collation compares it.
    auto llave = [](const QString& clave, const QString& concepto, const QDate& fecha, const QString& hora) {
        return QStringList{comparable(clave), comparable(concepto), fecha.toString(Qt::ISODate), comparable(hora)}.join(
            kSeparador);
    };
    const auto llaveDeFila = [&](const hostlib::Recordset& rs) {
        return llave(rs.Campo("Clave").texto(), rs.Campo("Concepto").texto(), rs.Campo("Fecha").aFecha(),
                     rs.Campo("Hora").texto());
    };

    // The conditional insert below leaves out what the host already has, so nothing is looked up
    // first. A movement twice in the batch is posted once: the server compares the batch with the
    // table, not with itself.
    QList<QList<Valor>> filas;
    QList<const Adicional*> deFila;
    QSet<QString> delLote;
    int existentes = 0;
    for (const Adicional& a : lote) {
        const QString k = llave(a.cliente, a.razon, a.fecha, a.hora);
        if (delLote.contains(k)) {
            ++existentes;
            continue;
        }
        delLote.insert(k);
        // The column not named by the operation gets 0, not a default that may be NULL and would
        // make the host's own sums of Entrada - Salida NULL. Ticket is 0 for an entry that does not
        // come from a sale, whatever the table's default: the adjustments phase finds these rows by
        // it, and the read-back below too.
        filas.append({Valor(a.fecha), Valor(a.hora), Valor(a.cliente), Valor(a.razon),
                      a.entrada ? a.puntos : Valor(0), a.entrada ? Valor(0) : a.puntos,
                      Valor(QStringLiteral("PLUGIN")), Valor(0)});
        deFila.append(&a);
    }

    Transaccion transaccion(cnn);
    // The highest id before the insert, read inside the transaction: the rows this batch adds are
    // then the ones above it that carry its keys (the point of sale may add others meanwhile).
    hostlib::Resultado tope = cnn.consulta(QStringLiteral("SELECT COALESCE(MAX(Id), 0) FROM edoctapuntos"));
    if (!tope.next())
        throw hostlib::Error(QStringLiteral("%1: no se leyó el mayor Id de edoctapuntos").arg(kTrabajo));
    const qint64 idAntes = tope.value(0).toLongLong();
    tope.termina();

    // Conditional on the statement row not being there yet, so that a second run working beside
    // this one (its run lock lost with its link) cannot post the movement again.
    static const QStringList kColumnasDelEstado = {
        QStringLiteral("Fecha"),   QStringLiteral("Hora"),   QStringLiteral("Clave"),   QStringLiteral("Concepto"),
        QStringLiteral("Entrada"), QStringLiteral("Salida"), QStringLiteral("Usuario"), QStringLiteral("Ticket")};
    const QString tabla = QStringLiteral("edoctapuntos");
    const QString existe =
        QStringLiteral("x.Ticket = 0 AND x.Clave = %1 AND x.Concepto = %2 AND x.Fecha = v.Fecha AND x.Hora = %3")
            .arg(cnn.enJuegoDe(tabla, QStringLiteral("Clave"), QStringLiteral("v.Clave")),
                 cnn.enJuegoDe(tabla, QStringLiteral("Concepto"), QStringLiteral("v.Concepto")),
                 cnn.enJuegoDe(tabla, QStringLiteral("Hora"), QStringLiteral("v.Hora")));
    qint64 guardadas = 0;
    const QList<ApartaRechazos::Rechazo> rechazos = ApartaRechazos::insertaFaltantes(
        cnn, tabla, kColumnasDelEstado, existe, filas.size(), [&](qsizetype i) { return filas.at(i); }, guardadas);
    for (const ApartaRechazos::Rechazo& r : rechazos)
        rechazados.append({*deFila.at(r.indice), QStringLiteral("el host no la guardó: ") + r.motivo});

    QList<qint64> nuevos;
    if (guardadas > 0) {
        // The new ids are read back rather than counted up from the first one: the server need
        // not hand out consecutive ids.
        std::unique_ptr<hostlib::Recordset> edocta;
        if (m_e.oBdDRemota->AbrirTabla(edocta, cnn, QStringLiteral("edoctapuntos where Id > ? and Ticket = 0"),
                                       QStringLiteral("Id, Clave, Concepto, Fecha, Hora"), {Valor(idAntes)}))
            for (; !edocta->Eof(); edocta->MoveNext())
                if (delLote.contains(llaveDeFila(*edocta)))
                    nuevos.append(edocta->Campo("Id").aEntero());
        m_e.oBdDRemota->CierraTabla(edocta);
        if (nuevos.size() != guardadas)
            throw hostlib::Error(
                QStringLiteral("%1: se grabaron %2 puntos adicionales y se hallaron %3 en edoctapuntos")
                    .arg(kTrabajo)
                    .arg(guardadas)
                    .arg(nuevos.size()));
        movimientos->AjustaSaldosPuntos(nuevos, cnn);
    }
    transaccion.confirma();
    // Noted only once committed: a batch undone and tried again is noted by its retry.
    std::sort(nuevos.begin(), nuevos.end());
    for (qint64 id : nuevos) {
        if (!m_idsDeAdicionales.isEmpty() && m_idsDeAdicionales.last().second + 1 == id)
            m_idsDeAdicionales.last().second = id;
        else
            m_idsDeAdicionales.append({id, id});
    }
    // A later batch's ids are above an earlier one's (each reads back above the highest id); kept
    // in order whatever the server does, since a row taken for a bonus is not sent up.
    if (!std::is_sorted(m_idsDeAdicionales.cbegin(), m_idsDeAdicionales.cend()))
        std::sort(m_idsDeAdicionales.begin(), m_idsDeAdicionales.end());
    m_adicionalesGrabados += guardadas;
    // Sent but left out by the server: another run had just posted them.
    m_adicionalesExistentes += existentes + (filas.size() - rechazos.size() - guardadas);
}
