#include "clsGrabaVentas.h"

#include "ApartaRechazos.h"
#include "FormatoImporte.h"
#include "NombresDeTrabajos.h"
#include "Reintenta.h"
#include "SesionDeTrabajo.h"
#include "Textos.h"
#include "Transaccion.h"

#include <Error.h>
#include <Fechas.h>
#include <Movimientos.h>

#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

using hostlib::Valor;

namespace {

const QString kMarcador = QStringLiteral("UFS_Quirolan");
const QString& kTrabajo = NombresDeTrabajos::grabarVentas;
const QString kSeccionRelectura = QStringLiteral("Configuración");
const QString kDiasDeRelectura = QStringLiteral("Días de relectura de ventas");
// A year back is as far as the first start's marker reaches; more would only make every run slow.
constexpr int kMaximoDiasDeRelectura = 366;
// The platform's reasons are cut to this many characters in the host's statement.
constexpr int kLargoConcepto = 70;

// The statement's Hora is free text in the host; a time that cannot be read is reported, not
// guessed.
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

// To the second: a platform that keeps fractions of a second still matches what was written.
const QString kFormatoMomento = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QString fechaHora(const QDate& fecha, const QTime& hora) {
    return fecha.toString(QStringLiteral("yyyy-MM-dd ")) + hora.toString(QStringLiteral("HH:mm:ss"));
}

// The text as the databases' case- and accent-insensitive collation compares it, trailing blanks
// ignored, so that rows matched in memory match as the database's own lookup would match them.
QString comparable(const QString& texto) {
    QString t = texto;
    while (t.endsWith(u' '))
        t.chop(1);
    t = t.normalized(QString::NormalizationForm_D);
    t.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
    return t.toUpper();
}

const QChar kSeparador(0x1F);

const QString kLogSaldos = QStringLiteral("log_saldos");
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


// The rows of a walk, for the progress caption: asked only when there is a window to show it.
qint64 cuantos(SesionDeTrabajo& s, hostlib::Conexion& cnn, const QString& fuente, const QString& desde) {
    if (!s.conAvance())
        return -1;
    QSqlQuery q = desde.isEmpty() ? cnn.consulta(QStringLiteral("SELECT COUNT(*) FROM ") + fuente)
                                  : cnn.consulta(QStringLiteral("SELECT COUNT(*) FROM ") + fuente, {Valor(desde)});
    return q.next() ? q.value(0).toLongLong() : 0;
}

QString lineaDeAvance(qint32 fila, qint64 total, const QString& identificacion) {
    return QStringLiteral("%1 de %2\r\n%3").arg(fila).arg(total).arg(identificacion);
}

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

struct clsGrabaVentas::Adicional {
    QString id; // id_transaccion, for the log
    QString cliente;
    QDate fecha;
    QString hora;
    QString razon; // already cut to the statement's length
    bool entrada = false;
    Valor puntos;
};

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

qsizetype clsGrabaVentas::tamanoLote() const {
    return std::max(1, m_e.iTamanoLote);
}

void clsGrabaVentas::PuntosAdicionales(SesionDeTrabajo& s, const QString& desde) {
    const qint64 omitidasAntes = s.omitidas();
    m_adicionalesGrabados = 0;
    m_adicionalesExistentes = 0;
    qint64 leidos = 0;
    const QString fuente = QStringLiteral("log_saldos where Fecha>=? and Adicional=1");
    const qint64 total = cuantos(s, *s.remota, fuente, desde);
    const auto omite = [&](const QString& id, const QDate& fecha, const QString& columna, const QString& motivo) {
        if (s.omite(QStringLiteral("log_saldos"), QStringLiteral("id_transaccion ") + id, columna, motivo))
            espera(fecha);
    };
    const auto graba = [&](QList<Adicional>& lote) {
        if (lote.isEmpty())
            return;
        s.antesDeEscribir();
        QList<RechazoDe<Adicional>> rechazados;
        reintentaLote([&] {
            rechazados.clear();
            GrabaAdicionales(*s.local, lote, rechazados);
        });
        for (const auto& [a, motivo] : rechazados)
            omite(a.id, a.fecha, QStringLiteral("(la fila)"), motivo);
        lote.clear();
    };
    if (m_e.oBdDRemota->RecorreTabla(s.rs, *s.remota, fuente, {}, {Valor(desde)})) {
        qint32 fila = 0;
        QList<Adicional> lote;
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
            lote.append(std::get<Adicional>(std::move(adicional)));
            if (lote.size() >= tamanoLote())
                graba(lote);
            s.rs->MoveNext();
        }
        graba(lote);
    }
    s.resumen(QStringLiteral("%1, puntos adicionales: leídos %2, grabados %3, existentes %4, omitidos %5")
                  .arg(kTrabajo)
                  .arg(leidos)
                  .arg(m_adicionalesGrabados)
                  .arg(m_adicionalesExistentes)
                  .arg(s.omitidas() - omitidasAntes));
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

void clsGrabaVentas::GrabaAdicionales(hostlib::Conexion& cnn, QList<Adicional> lote, QList<RechazoDe<Adicional>>& rechazados) {
    if (lote.isEmpty())
        return;
    // The reason as the statement keeps it (a latin1 table turns what it cannot hold into "?"), so
    // that the lookup finds what an earlier run stored.
    for (Adicional& a : lote)
        a.razon = cnn.comoLoGuarda(QStringLiteral("edoctapuntos"), QStringLiteral("Concepto"), a.razon);
    auto movimientos = hostlib::CreaObjeto<hostlib::Movimientos>(QStringLiteral("vxmc5.Movimientos"));

    // The statement rows that these movements would be. Read inside the transaction, so that a
    // second read after the insert shows exactly the rows this batch added. One plain IN list per
    // column, not (Clave, Concepto, Fecha, Hora) tuples: the server matches no tuple whose text
    // differs in character set from a latin1 column ("ó" included). The lists fetch a few rows
    // more; the key picks the exact ones.
    auto llave = [](const QString& clave, const QString& concepto, const QDate& fecha, const QString& hora) {
        return QStringList{comparable(clave), comparable(concepto), fecha.toString(Qt::ISODate), comparable(hora)}.join(
            kSeparador);
    };
    QList<Valor> conceptos, fechas, horas;
    QSet<QString> delLote;
    for (const Adicional& a : lote) {
        conceptos << Valor(a.razon);
        fechas << Valor(a.fecha);
        horas << Valor(a.hora);
        delLote.insert(llave(a.cliente, a.razon, a.fecha, a.hora));
    }
    // Joined against the batch's keys, one lookup per movement through the customer's key: lists
    // per column (or of tuples) leave the plan to the server, which on a host whose keys are single
    // columns scans a day's rows for each movement or plans a tuple list for seconds. The date is
    // compared through DATEDIFF so that no index on it can be taken instead.
    QList<QList<Valor>> distintas;
    {
        QSet<QString> vistas;
        for (const Adicional& a : lote)
            if (!vistas.contains(a.cliente)) {
                vistas.insert(a.cliente);
                distintas.append({Valor(a.cliente)});
            }
    }
    const QString fuente = cnn.tablaDeValores({QStringLiteral("Clave")}, distintas) +
                           QStringLiteral(" AS v STRAIGHT_JOIN edoctapuntos x ON x.Clave = v.Clave WHERE x.Ticket=0 "
                                          "AND x.Concepto in %1 AND DATE_FORMAT(x.Fecha, '%Y-%m-%d') in %2 AND x.Hora in %3")
                               .arg(hostlib::Conexion::lista(conceptos), hostlib::Conexion::lista(fechas),
                                    hostlib::Conexion::lista(horas));
    const QString columnas = QStringLiteral("x.Id AS Id, x.Clave AS Clave, x.Concepto AS Concepto, x.Fecha AS Fecha, "
                                            "x.Hora AS Hora");
    const auto llaveDeFila = [&](const hostlib::Recordset& rs) {
        return llave(rs.Campo("Clave").texto(), rs.Campo("Concepto").texto(), rs.Campo("Fecha").aFecha(),
                     rs.Campo("Hora").texto());
    };

    Transaccion transaccion(cnn);
    std::unique_ptr<hostlib::Recordset> edocta;
    QSet<qint64> previos;
    QSet<QString> enEstado;
    if (m_e.oBdDRemota->AbrirTabla(edocta, cnn, fuente, columnas)) {
        for (; !edocta->Eof(); edocta->MoveNext()) {
            const QString k = llaveDeFila(*edocta);
            if (!delLote.contains(k))
                continue;
            previos.insert(edocta->Campo("Id").aEntero());
            enEstado.insert(k);
        }
    }

    // A movement twice in the batch is posted once: the second finds the first, as it would
    // have found it in the table.
    QList<QList<Valor>> filas;
    QList<const Adicional*> deFila;
    int existentes = 0;
    for (const Adicional& a : lote) {
        if (!enEstado.contains(llave(a.cliente, a.razon, a.fecha, a.hora))) {
            enEstado.insert(llave(a.cliente, a.razon, a.fecha, a.hora));
            // The column not named by the operation gets 0, not a default that may be NULL and
            // would make the host's own sums of Entrada - Salida NULL. Ticket is 0 for an entry that
            // does not come from a sale, whatever the table's default: the lookup above and the
            // adjustments phase find these rows by it.
            filas.append({Valor(a.fecha), Valor(a.hora), Valor(a.cliente), Valor(a.razon),
                          a.entrada ? a.puntos : Valor(0), a.entrada ? Valor(0) : a.puntos,
                          Valor(QStringLiteral("PLUGIN")), Valor(0)});
            deFila.append(&a);
        } else {
            ++existentes;
        }
    }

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

    if (guardadas > 0) {
        // The new ids are read back rather than counted up from the first one: the server need
        // not hand out consecutive ids.
        QList<qint64> nuevos;
        if (m_e.oBdDRemota->AbrirTabla(edocta, cnn, fuente, columnas))
            for (; !edocta->Eof(); edocta->MoveNext())
                if (!previos.contains(edocta->Campo("Id").aEntero()) && delLote.contains(llaveDeFila(*edocta)))
                    nuevos.append(edocta->Campo("Id").aEntero());
        if (nuevos.size() != guardadas)
            throw hostlib::Error(
                QStringLiteral("%1: se grabaron %2 puntos adicionales y se hallaron %3 en edoctapuntos")
                    .arg(kTrabajo)
                    .arg(guardadas)
                    .arg(nuevos.size()));
        movimientos->AjustaSaldosPuntos(nuevos, cnn);
    }
    transaccion.confirma();
    m_e.oBdDRemota->CierraTabla(edocta);
    m_adicionalesGrabados += guardadas;
    // Sent but left out by the server: another run had just posted them.
    m_adicionalesExistentes += existentes + (filas.size() - rechazos.size() - guardadas);
}

void clsGrabaVentas::AjustesDePuntos(SesionDeTrabajo& s, const QString& desde) {
    const qint64 omitidasAntes = s.omitidas();
    qint64 leidos = 0;
    m_ajustesSubidos = 0;
    m_ajustesExistentes = 0;
    const QString fuente = QStringLiteral("edoctapuntos where Fecha>=? and Ticket=0");
    const qint64 total = cuantos(s, *s.local, fuente, desde);
    if (m_e.oBdDRemota->RecorreTabla(s.rs2, *s.local, fuente, {}, {Valor(desde)})) {
        qint32 fila = 0;
        QList<Ajuste> lote;
        for (; !s.rs2->Eof(); s.rs2->MoveNext()) {
            ++fila;
            const QString id = s.rs2->Campo("Id").texto();
            s.progreso([&] {
                return QStringLiteral("Leyendo ajustes de puntos\r\n") +
                       lineaDeAvance(fila, total, QStringLiteral("Id: ") + id);
            });
            ++leidos;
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
            lote.append(a);
            if (lote.size() >= tamanoLote()) {
                SubeAjustes(s, lote);
                lote.clear();
            }
        }
        SubeAjustes(s, lote);
    }
    s.resumen(QStringLiteral("%1, ajustes de puntos: leídos %2, subidos %3, existentes %4, omitidos %5")
                  .arg(kTrabajo)
                  .arg(leidos)
                  .arg(m_ajustesSubidos)
                  .arg(m_ajustesExistentes)
                  .arg(s.omitidas() - omitidasAntes));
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
        QStringLiteral("id_cliente"), QStringLiteral("Ticket"), QStringLiteral("operacion"),
        QStringLiteral("puntos"),     QStringLiteral("Promocion"), QStringLiteral("Venta"),
        QStringLiteral("Fecha"),      QStringLiteral("razon"),  QStringLiteral("Usuario")};
    const QString existe =
        QStringLiteral("x.id_cliente = v.id_cliente AND %1 AND (x.razon = %2 OR (x.Adicional = 1 AND %3))")
            .arg(mismoMomento(), s.remota->enJuegoDe(kLogSaldos, QStringLiteral("razon"), QStringLiteral("v.razon")),
                 s.local->igualComoLoGuarda(QStringLiteral("edoctapuntos"), QStringLiteral("Concepto"),
                                            QStringLiteral("LEFT(x.razon, %1)").arg(kLargoConcepto),
                                            QStringLiteral("v.razon")));
    qint64 subidas = 0;
    const QList<ApartaRechazos::Rechazo> rechazos =
        ApartaRechazos::insertaFaltantes(*s.remota, kLogSaldos, kColumnasDeAjustes, existe, filas.size(),
                                         [&](qsizetype i) { return filas.at(i); }, subidas);
    for (const ApartaRechazos::Rechazo& r : rechazos) {
        const Ajuste& a = *deFila.at(r.indice);
        if (s.omite(QStringLiteral("edoctapuntos"), QStringLiteral("Id ") + a.id, QStringLiteral("(la fila)"),
                    QStringLiteral("la plataforma no la guardó: ") + r.motivo))
            espera(a.fecha);
    }
    m_ajustesSubidos += subidas;
    m_ajustesExistentes += existentes + (filas.size() - rechazos.size() - subidas);
}

int clsGrabaVentas::diasDeRelectura() const {
    const QString texto = m_e.oLibVXRT->LeeIni(kSeccionRelectura, kDiasDeRelectura, m_e.cArchivoIni).trimmed();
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
    QList<Venta> lote;
    // Room for a whole batch at once: growing a list copies it, and for a moment both copies live.
    lote.reserve(tamanoLote());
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
        lote.append(Venta{*cliente, venta, nuevoMarcador, s.rs2->Campo("Usuario").texto(), s.rs2->Campo("Hora"),
                          s.rs2->Campo("Total"), s.rs2->Campo("Puntos"), s.rs2->Campo("PuntosUsados"),
                          s.rs2->Campo("CpnId"), s.rs2->Campo("CodigoDelCupon")});
        if (lote.size() >= tamanoLote()) {
            SubeVentas(s, lote);
            lote.clear();
        }
    }
    SubeVentas(s, lote);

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
    s.resumen(QStringLiteral("%1, tickets: leídos %2, grabados %3, existentes %4, omitidos %5; el marcador %6 "
                             "pasa de %7 a %8")
                  .arg(kTrabajo)
                  .arg(leidos)
                  .arg(m_ventasGrabadas)
                  .arg(m_ventasExistentes)
                  .arg(s.omitidas() - omitidasAntes)
                  .arg(kMarcador, marcador.toString(Qt::ISODate), nuevoMarcador.toString(Qt::ISODate)));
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

// Any platform row for the customer, ticket and moment, of either operation, means the ticket is
// up: both of its rows are left out, and both go in together otherwise, since a ticket's rows
// never part between statements.
QString clsGrabaVentas::yaArriba(SesionDeTrabajo& s) const {
    return QStringLiteral("x.id_cliente = v.id_cliente AND x.Ticket = %1 AND %2")
        .arg(s.remota->enJuegoDe(kLogSaldos, QStringLiteral("Ticket"), QStringLiteral("v.Ticket")), mismoMomento());
}

void clsGrabaVentas::espera(const QDate& fecha) {
    if (fecha.isValid() && (!m_esperaDesde.isValid() || fecha < m_esperaDesde))
        m_esperaDesde = fecha;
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
            sinTotalArriba.insert(llaveDeVenta(s.rs->Campo("id_cliente").aEntero(), s.rs->Campo("Ticket").texto(),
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
            qsizetype i = desde;
            qint64 id = 0;
            filas += s.remota->insertaFaltantes(
                kLogSaldos, kColumnasDeVentas, existe,
                [&](QList<QList<Valor>>& grupo) {
                    if (i >= hasta)
                        return false;
                    filasDeVenta(nuevas.at(i++), grupo);
                    return true;
                },
                &id);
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
                const QString k = llaveDeVenta(s.rs->Campo("id_cliente").aEntero(), s.rs->Campo("Ticket").texto(),
                                               momentoDeLlave(s.rs->Campo("Fecha").aFechaHora().toString(kFormatoMomento)));
                if (delLote.contains(k))
                    subidas.insert(k);
            }
        m_ventasGrabadas += subidas.size();
        m_ventasExistentes += tickets - subidas.size();
    }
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
