// Phase 3 of the sales upload: the host's tickets up to the platform, with their points earned and
// spent, then the date marker moved to the last day read.
#include "clsGrabaVentas.h"

#include "ApartaRechazos.h"
#include "ComunDeVentas.h"
#include "FormatoImporte.h"
#include "LoteDeFilas.h"
#include "SesionDeTrabajo.h"

#include <Error.h>

#include <QSet>

using hostlib::Valor;
using namespace comunDeVentas;

namespace {

const QStringList kColumnasDeVentas = {
    QStringLiteral("id_cliente"), QStringLiteral("Promocion"), QStringLiteral("Ticket"),
    QStringLiteral("operacion"),  QStringLiteral("Fecha"),     QStringLiteral("Venta"),
    QStringLiteral("razon"),      QStringLiteral("Usuario"),   QStringLiteral("puntos")};

// Each branch of a chain numbers its own tickets: the same customer's ticket 1001 at two branches
// is two sales. The moment written from the ticket's date and time tells them apart, and a rerun
// writes exactly the moment it wrote before.
QString llaveDeVenta(qint64 cliente, const QString& ticket, const QString& momento) {
    return QStringList{QString::number(cliente), comparable(ticket), momento}.join(kSeparador);
}

} // namespace

// The ticket's fields as read; they are converted only when the ticket is to be written, as
// the row-by-row upload did, so that a ticket already on the platform never stops the run.
struct clsGrabaVentas::Venta {
    qint64 cliente = 0;
    QString venta;
    QDate fecha;
    QString usuario;
    Valor hora, total, puntos, usados, cupon;
    Valor codigo; // the coupon's Codigo; NULL when the ticket has none or its coupon has no row
};

void clsGrabaVentas::SubeTickets(SesionDeTrabajo& s, const QString& desde, const QDate& marcador) {
    const qint64 omitidasAntes = s.omitidas();
    qint64 leidos = 0;
    m_ventasGrabadas = 0;
    m_ventasExistentes = 0;
    // Each ticket comes with its coupon's code, looked up by the server: while the tickets are
    // fetched as they are walked, the host's connection serves nothing else.
    const QString consulta = m_e.oUtilerias->CambXXX(
        QStringLiteral("tickets t left join cupones c on t.CpnId<>0 and c.Id=t.CpnId where (t.Puntos<>0 or "
                       "t.PuntosUsados<>0) and t.Cliente<>'' and t.Fecha>='XXX'"),
        desde);
    const qint64 total = cuantos(s, *s.local, consulta, {});
    // Ordered so that the new marker, the date of the last ticket read, is the latest date read.
    if (!m_e.oBdDRemota->RecorreTabla(s.rs2, *s.local, consulta + QStringLiteral(" order by t.Fecha, t.Hora, t.Venta"),
                                      QStringLiteral("t.*, c.Codigo AS CodigoDelCupon"))) {
        s.resumen(QStringLiteral("%1, tickets: leídos 0; el marcador %2 se queda en %3")
                      .arg(kTrabajo, kMarcador, marcador.toString(Qt::ISODate)));
        return;
    }

    qint32 fila = 0;
    QDate nuevoMarcador;
    LoteDeFilas<Venta> lote(tamanoLote(), [&](const QList<Venta>& ventas) { SubeVentas(s, ventas); });
    lote.reserva();
    for (; !s.rs2->Eof(); s.rs2->MoveNext()) {
        ++fila;
        nuevoMarcador = s.rs2->Campo("Fecha").aFecha();
        const QString venta = s.rs2->Campo("Venta").texto();
        s.progreso([&] { return lineaDeAvance(fila, total, QStringLiteral("Ticket: ") + venta); });
        ++leidos;

        const QString clave = s.rs2->Campo("Cliente").texto();
        const std::optional<qint64> cliente = ClaveDeCliente(clave);
        if (!cliente) {
            s.descarta(QStringLiteral("tickets"), QStringLiteral("Venta ") + venta, QStringLiteral("Cliente"),
                       QStringLiteral("'%1' no es la clave de un cliente de la plataforma").arg(clave));
            continue;
        }
        lote.agrega(Venta{*cliente, venta, nuevoMarcador, s.rs2->Campo("Usuario").texto(), s.rs2->Campo("Hora"),
                          s.rs2->Campo("Total"), s.rs2->Campo("Puntos"), s.rs2->Campo("PuntosUsados"),
                          s.rs2->Campo("CpnId"), s.rs2->Campo("CodigoDelCupon")});
    }
    lote.termina();

    // A terminal with its clock ahead would otherwise carry the marker into the future, and every
    // ticket sold until that day would never be read. Held at today, the future ticket is read
    // again by each run (and found on the platform) until its day comes.
    if (nuevoMarcador > m_e.hoy())
        nuevoMarcador = m_e.hoy();
    // A row skipped in any phase is read again by the next run, which starts from its day.
    if (m_esperaDesde.isValid() && m_esperaDesde < nuevoMarcador) {
        m_e.registra(QStringLiteral("%1: hay filas omitidas desde el %2; el marcador %3 no pasa de ese día")
                         .arg(kTrabajo, m_esperaDesde.toString(Qt::ISODate), kMarcador));
        nuevoMarcador = m_esperaDesde;
    }
    // With a look-back the last ticket read may be older than the marker, which must not go back.
    if (nuevoMarcador < marcador)
        nuevoMarcador = marcador;

    // Only now: every ticket read up to here is on the platform, or skipped and waiting.
    m_e.oBdDLocal->GrabaDato(kMarcador, nuevoMarcador, *s.local, QStringLiteral("configura"));
    s.resumen(kTrabajo + QStringLiteral(", tickets"), QStringLiteral("grabados"),
              {leidos, m_ventasGrabadas, m_ventasExistentes}, s.omitidas() - omitidasAntes,
              QStringLiteral("; el marcador %1 pasa de %2 a %3")
                  .arg(kMarcador, marcador.toString(Qt::ISODate), nuevoMarcador.toString(Qt::ISODate)));
}

// Any platform row for the customer, ticket and moment, of either operation, means the ticket is
// up: both of its rows are left out, and both go in together otherwise, since a ticket's rows
// never part between statements.
QString clsGrabaVentas::yaArriba(SesionDeTrabajo& s) const {
    return QStringLiteral("x.id_cliente = v.id_cliente AND x.Ticket = %1 AND %2")
        .arg(s.remota->enJuegoDe(kLogSaldos, QStringLiteral("Ticket"), QStringLiteral("v.Ticket")), mismoMomento());
}

// A ticket as it goes up: its time read, and which of its two rows it has.
struct clsGrabaVentas::Nueva {
    const Venta* venta;
    QTime hora;
    bool abono, cargo;
    qint32 cupon;
    qint64 filas() const { return qint64(abono) + qint64(cargo); }
};

void clsGrabaVentas::filasDeVenta(const Nueva& n, QList<QList<Valor>>& filas) {
    const Venta& v = *n.venta;
    if (n.abono) {
        QString razon = QStringLiteral("TICKET ") + v.venta + QStringLiteral(" POR $") + FormatoImporte(v.total);
        QString promocion;
        if (n.cupon != 0 && !v.codigo.esNulo()) {
            razon += QStringLiteral(" PROMOCION ") + v.codigo.texto();
            promocion = v.codigo.texto();
        }
        filas.append({Valor(v.cliente), Valor(promocion), Valor(v.venta), Valor(QStringLiteral("ABONO")),
                      Valor(fechaHora(v.fecha, n.hora)), v.total, Valor(razon), Valor(v.usuario), v.puntos});
    }
    if (n.cargo)
        filas.append({Valor(v.cliente), Valor(QString()), Valor(v.venta), Valor(QStringLiteral("CARGO")),
                      Valor(fechaHora(v.fecha, n.hora)), v.total, Valor(QStringLiteral("TICKET ") + v.venta),
                      Valor(v.usuario), v.usados});
}

void clsGrabaVentas::SubeVentas(SesionDeTrabajo& s, const QList<Venta>& lote) {
    if (lote.isEmpty())
        return;
    const auto omite = [&](const Venta& v, const QString& columna, const QString& motivo) {
        if (s.omite(QStringLiteral("tickets"), QStringLiteral("Venta ") + v.venta, columna, motivo))
            espera(v.fecha);
    };
    const auto distintoDeCero = [](const Valor& v) { return !v.esNulo() && v.aReal() != 0; };

    // The moment is part of the ticket's identity on the platform: without a time there is none.
    // A NULL in Puntos, PuntosUsados or CpnId compares as the upload's "<> 0" does: false.
    QList<Nueva> leidas;
    QList<QString> llaves;
    QList<Valor> clientesSinTotal, ticketsSinTotal;
    for (const Venta& v : lote) {
        const std::optional<QTime> hora = v.hora.esNulo() ? std::nullopt : horaDe(v.hora);
        if (!hora) {
            omite(v, QStringLiteral("Hora"),
                  v.hora.esNulo() ? QStringLiteral("es NULL")
                                  : QStringLiteral("'%1' no es una hora").arg(v.hora.texto()));
            continue;
        }
        const Nueva n{&v, *hora, distintoDeCero(v.puntos), distintoDeCero(v.usados),
                      v.cupon.esNulo() ? 0 : v.cupon.aEntero32()};
        if (n.abono && v.total.esNulo()) {
            clientesSinTotal << Valor(v.cliente);
            ticketsSinTotal << Valor(v.venta);
        }
        leidas.append(n);
        llaves.append(llaveDeVenta(v.cliente, v.venta, momentoDeLlave(fechaHora(v.fecha, *hora))));
    }

    // A ticket whose points name an amount it lacks cannot go up; one already up is no fault. Rare
    // enough that only these few are looked up.
    QSet<QString> sinTotalArriba;
    if (!clientesSinTotal.isEmpty() &&
        m_e.oBdDRemota->AbrirTabla(
            s.rs, *s.remota,
            QStringLiteral("log_saldos where id_Cliente in %1 and ticket in %2")
                .arg(hostlib::Conexion::lista(clientesSinTotal), hostlib::Conexion::lista(ticketsSinTotal)),
            QStringLiteral("id_cliente, Ticket, Fecha")))
        for (; !s.rs->Eof(); s.rs->MoveNext())
            sinTotalArriba.insert(
                llaveDeVenta(s.rs->Campo("id_cliente").aEntero(), s.rs->Campo("Ticket").texto(),
                             momentoDeLlave(s.rs->Campo("Fecha").aFechaHora().toString(kFormatoMomento))));

    // The same ticket twice in the batch goes up once: the second finds the first.
    QSet<QString> delLote;
    QList<Nueva> nuevas;
    QList<QString> llavesNuevas;
    qint64 filasEsperadas = 0;
    for (qsizetype i = 0; i < leidas.size(); ++i) {
        const Nueva& n = leidas.at(i);
        const QString& k = llaves.at(i);
        if (delLote.contains(k) || sinTotalArriba.contains(k)) {
            ++m_ventasExistentes;
            continue;
        }
        if (n.abono && n.venta->total.esNulo()) {
            omite(*n.venta, QStringLiteral("Total"), QStringLiteral("es NULL"));
            continue;
        }
        delLote.insert(k);
        if (n.filas() == 0) {
            ++m_ventasGrabadas; // nothing to write
            continue;
        }
        nuevas.append(n);
        llavesNuevas.append(k);
        filasEsperadas += n.filas();
    }
    if (nuevas.isEmpty())
        return;

    // One conditional statement per batch (more only when the server's packet needs them) instead
    // of a lookup of what the platform has and an insert: the tickets it lacks go in, the others
    // are left out by the server.
    apartaLaPlataforma(s);
    s.antesDeEscribir();
    qint64 filas = 0;
    qint64 primerId = 0;
    const QString existe = yaArriba(s);
    const QList<ApartaRechazos::Rechazo> rechazos = ApartaRechazos::guarda(
        nuevas.size(),
        [&](qsizetype desde, qsizetype hasta) {
            qint64 id = 0;
            filas += s.remota->insertaFaltantes(
                kLogSaldos, kColumnasDeVentas, existe, hasta - desde,
                [&](qsizetype i, QList<QList<Valor>>& grupo) { filasDeVenta(nuevas.at(desde + i), grupo); }, &id);
            if (primerId == 0)
                primerId = id;
        },
        [&] { s.remota->insertaFaltantes(kLogSaldos, kColumnasDeVentas, existe, {}); });
    for (const ApartaRechazos::Rechazo& r : rechazos) {
        filasEsperadas -= nuevas.at(r.indice).filas();
        delLote.remove(llavesNuevas.at(r.indice));
        omite(*nuevas.at(r.indice).venta, QStringLiteral("(la fila)"),
              QStringLiteral("la plataforma no la guardó: ") + r.motivo);
    }
    const qint64 tickets = nuevas.size() - rechazos.size();

    // The rows added say how many tickets were new when the batch was all new or all up already;
    // otherwise the rows this batch added are read back by their ids.
    // (A table without an id of its own cannot tell them apart: all are counted as new.)
    if (filas == filasEsperadas || (filas > 0 && primerId == 0)) {
        m_ventasGrabadas += tickets;
    } else if (filas == 0) {
        m_ventasExistentes += tickets;
    } else {
        QSet<QString> subidas;
        if (m_e.oBdDRemota->AbrirTabla(s.rs, *s.remota, QStringLiteral("log_saldos where id_transaccion >= ?"),
                                       QStringLiteral("id_cliente, Ticket, Fecha"), {Valor(primerId)}))
            for (; !s.rs->Eof(); s.rs->MoveNext()) {
                const QString k =
                    llaveDeVenta(s.rs->Campo("id_cliente").aEntero(), s.rs->Campo("Ticket").texto(),
                                 momentoDeLlave(s.rs->Campo("Fecha").aFechaHora().toString(kFormatoMomento)));
                if (delLote.contains(k))
                    subidas.insert(k);
            }
        m_ventasGrabadas += subidas.size();
        m_ventasExistentes += tickets - subidas.size();
    }
}
