// Phase 2 of the sales upload: the host's point adjustments (statement rows without a ticket) up
// to the platform, each once.
#include "clsGrabaVentas.h"

#include "ApartaRechazos.h"
#include "ComunDeVentas.h"
#include "LoteDeFilas.h"
#include "SesionDeTrabajo.h"

#include <Error.h>

#include <QSet>

using hostlib::Valor;
using namespace comunDeVentas;

struct clsGrabaVentas::Ajuste {
    QString id; // edoctapuntos.Id, for the log
    QDate fecha;
    qint64 cliente = 0;
    QString momento;
    QString concepto;
    bool entrada = false;
    Valor puntos;
    QString usuario;
};

void clsGrabaVentas::AjustesDePuntos(SesionDeTrabajo& s, const QString& desde) {
    const qint64 omitidasAntes = s.omitidas();
    qint64 leidos = 0;
    m_ajustesSubidos = 0;
    m_ajustesExistentes = 0;
    const QString fuente = QStringLiteral("edoctapuntos where Fecha>=? and Ticket=0");
    const qint64 total = cuantos(s, *s.local, fuente, desde);
    if (m_e.oBdDRemota->RecorreTabla(s.rs2, *s.local, fuente, {}, {Valor(desde)})) {
        qint32 fila = 0;
        LoteDeFilas<Ajuste> lote(tamanoLote(), [&](const QList<Ajuste>& filas) { SubeAjustes(s, filas); });
        for (; !s.rs2->Eof(); s.rs2->MoveNext()) {
            ++fila;
            const QString id = s.rs2->Campo("Id").texto();
            s.progreso([&] {
                return QStringLiteral("Leyendo ajustes de puntos\r\n") +
                       lineaDeAvance(fila, total, QStringLiteral("Id: ") + id);
            });
            ++leidos;
            // A bonus this run brought down from the platform: it is there.
            if (esAdicionalDeEstaCorrida(s.rs2->Campo("Id").aEntero())) {
                ++m_ajustesExistentes;
                continue;
            }
            const QDate fecha = s.rs2->Campo("Fecha").aFecha();
            const auto omite = [&](const QString& columna, const QString& motivo) {
                if (s.omite(QStringLiteral("edoctapuntos"), QStringLiteral("Id ") + id, columna, motivo))
                    espera(fecha);
            };

            const QString clave = s.rs2->Campo("Clave").texto();
            const std::optional<qint64> cliente = ClaveDeCliente(clave);
            if (!cliente) {
                s.descarta(QStringLiteral("edoctapuntos"), QStringLiteral("Id ") + id, QStringLiteral("Clave"),
                           QStringLiteral("'%1' no es un número entero").arg(clave));
                continue;
            }
            const Valor valorHora = s.rs2->Campo("Hora");
            const std::optional<QTime> hora = valorHora.esNulo() ? std::nullopt : horaDe(valorHora);
            if (!hora) {
                omite(QStringLiteral("Hora"), valorHora.esNulo()
                                                  ? QStringLiteral("es NULL")
                                                  : QStringLiteral("'%1' no es una hora").arg(valorHora.texto()));
                continue;
            }
            Ajuste a;
            a.id = id;
            a.fecha = fecha;
            a.cliente = *cliente;
            a.momento = fechaHora(fecha, *hora);
            a.concepto = s.rs2->Campo("Concepto").texto();
            // A NULL Entrada is not greater than 0, as the comparison has it.
            const Valor entrada = s.rs2->Campo("Entrada");
            a.entrada = !entrada.esNulo() && entrada.aReal() > 0;
            a.puntos = s.rs2->Campo(a.entrada ? "Entrada" : "Salida");
            if (a.puntos.esNulo()) {
                omite(QStringLiteral("Salida"), QStringLiteral("es NULL y Entrada no es mayor que 0"));
                continue;
            }
            a.usuario = s.rs2->Campo("Usuario").texto();
            lote.agrega(a);
        }
        lote.termina();
    }
    s.resumen(kTrabajo + QStringLiteral(", ajustes de puntos"), QStringLiteral("subidos"),
              {leidos, m_ajustesSubidos, m_ajustesExistentes}, s.omitidas() - omitidasAntes);
}

void clsGrabaVentas::SubeAjustes(SesionDeTrabajo& s, const QList<Ajuste>& lote) {
    if (lote.isEmpty())
        return;
    apartaLaPlataforma(s);
    s.antesDeEscribir();
    auto llave = [this](qint64 cliente, const QString& momento, const QString& razon) {
        return QStringList{QString::number(cliente), momentoDeLlave(momento), comparable(razon)}.join(kSeparador);
    };

    // The same adjustment twice in the batch goes up once: the rows of one statement do not see
    // each other.
    QList<QList<Valor>> filas;
    QList<const Ajuste*> deFila;
    QSet<QString> delLote;
    qint64 existentes = 0;
    for (const Ajuste& a : lote) {
        if (!delLote.contains(llave(a.cliente, a.momento, a.concepto))) {
            delLote.insert(llave(a.cliente, a.momento, a.concepto));
            filas.append({Valor(a.cliente), Valor(QString()),
                          Valor(a.entrada ? QStringLiteral("ABONO") : QStringLiteral("CARGO")), a.puntos,
                          Valor(QString()), Valor(QString()), Valor(a.momento), Valor(a.concepto), Valor(a.usuario)});
            deFila.append(&a);
        } else {
            ++existentes;
        }
    }

    // Already on the platform: uploaded by an earlier run (or by another run beside this one) with
    // the same customer, moment and reason, or the platform's own bonus that phase 1 posted here
    // with its reason as the statement keeps it (cut to 70 characters, and "?" for what a latin1
    // table cannot hold). The server decides it row by row in the statement that stores the rest.
    static const QStringList kColumnasDeAjustes = {
        QStringLiteral("id_cliente"), QStringLiteral("Ticket"),    QStringLiteral("operacion"),
        QStringLiteral("puntos"),     QStringLiteral("Promocion"), QStringLiteral("Venta"),
        QStringLiteral("Fecha"),      QStringLiteral("razon"),     QStringLiteral("Usuario")};
    const QString existe =
        QStringLiteral("x.id_cliente = v.id_cliente AND %1 AND (x.razon = %2 OR (x.Adicional = 1 AND %3))")
            .arg(mismoMomento(), s.remota->enJuegoDe(kLogSaldos, QStringLiteral("razon"), QStringLiteral("v.razon")),
                 s.local->igualComoLoGuarda(QStringLiteral("edoctapuntos"), QStringLiteral("Concepto"),
                                            QStringLiteral("LEFT(x.razon, %1)").arg(kLargoConcepto),
                                            QStringLiteral("v.razon")));
    qint64 subidas = 0;
    const QList<ApartaRechazos::Rechazo> rechazos = ApartaRechazos::insertaFaltantes(
        *s.remota, kLogSaldos, kColumnasDeAjustes, existe, filas.size(), [&](qsizetype i) { return filas.at(i); },
        subidas);
    for (const ApartaRechazos::Rechazo& r : rechazos) {
        const Ajuste& a = *deFila.at(r.indice);
        if (s.omite(QStringLiteral("edoctapuntos"), QStringLiteral("Id ") + a.id, QStringLiteral("(la fila)"),
                    QStringLiteral("la plataforma no la guardó: ") + r.motivo))
            espera(a.fecha);
    }
    m_ajustesSubidos += subidas;
    m_ajustesExistentes += existentes + (filas.size() - rechazos.size() - subidas);
}
