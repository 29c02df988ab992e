#include "clsPromociones.h"

#include "ApartaRechazos.h"
#include "NombresDeTrabajos.h"
#include "SesionDeTrabajo.h"
#include "Transaccion.h"

#include <Error.h>

#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// The host's coupon columns, in the order every batch row gives them.
const QStringList kColumnas = {
    QStringLiteral("Id"),          QStringLiteral("IdRemoto"),  QStringLiteral("Codigo"),
    QStringLiteral("Descripcion"), QStringLiteral("Tipo"),      QStringLiteral("FactorDePuntos"),
    QStringLiteral("puntos"),      QStringLiteral("Descuento"), QStringLiteral("InicioPromocion"),
    QStringLiteral("FinPromocion")};

// A promotion date when it is one: a DATE or DATETIME of the platform, or a text that is exactly
// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" and names a real day and time. Anything else (NULL, a zero
// date, "2026-01-01x", "2026-12-3100") is no date and leaves the coupon's column to the table's
// default. The time is kept where the host's column has one (conHora), as it comes.
hostlib::Valor fechaDePromocion(const hostlib::Valor& v, bool conHora) {
    using T = hostlib::Valor::Tipo;
    QDate dia;
    QTime hora;
    switch (v.tipo()) {
    case T::Fecha:
        dia = v.aFecha();
        break;
    case T::FechaHora:
        dia = v.aFecha();
        hora = dia.isValid() ? v.aHora() : QTime();
        break;
    case T::Texto: {
        static const QRegularExpression exacta(
            QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})(?: (\\d{2}):(\\d{2}):(\\d{2}))?$"));
        const auto m = exacta.match(v.texto());
        if (!m.hasMatch())
            return hostlib::Valor::porOmision();
        dia = QDate::fromString(m.captured(1), Qt::ISODate);
        if (m.hasCaptured(2)) {
            hora = QTime(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
            if (!hora.isValid())
                return hostlib::Valor::porOmision();
        }
        break;
    }
    default:
        return hostlib::Valor::porOmision();
    }
    if (!dia.isValid())
        return hostlib::Valor::porOmision();
    if (conHora && hora.isValid())
        return hostlib::Valor(QDateTime(dia, hora, Qt::UTC));
    return hostlib::Valor(dia);
}

// The shortest decimal text that reads back as the same double. The server rounds it to the
// column's decimals as it rounds a bound double (1.005 gives 1.01), which the 17 digits of a
// double's literal would not (1.0049999999999999 gives 1.00).
hostlib::Valor importe(double x) {
    return hostlib::Valor::decimal(QString::number(x, 'f', QLocale::FloatingPointShortest));
}

// One promotion as the values of kColumnas. A points column or a date the promotion does not set
// takes the host table's default, as a coupon that leaves it out would, so that a whole batch
// goes in one statement. Coupons are numbered from 1 in the platform's order, as after emptying
// the table with TRUNCATE: tickets sold with a coupon name it by that number.
QList<hostlib::Valor> cupon(const hostlib::Recordset& rs, qint32 numero, qint32 id, hostlib::BasesDD& bdd,
                            hostlib::Conexion& cnn, hostlib::LibVXRT& vx, bool inicioConHora, bool finConHora) {
    const QString tipo = bdd.NoNull(rs.Campo(QStringLiteral("tipo"))).texto().toLower();
    QString letra = QStringLiteral("D");
    if (tipo == QLatin1String("puntos"))
        letra = QStringLiteral("P");
    else if (tipo == QLatin1String("puntos y descuento"))
        letra = QStringLiteral("A");

    hostlib::Valor factor = hostlib::Valor::porOmision();
    hostlib::Valor fijos = factor;
    const hostlib::Valor puntos = rs.Campo(QStringLiteral("puntos"));
    if (!puntos.esNulo()) {
        const QString texto = puntos.texto().toLower();
        if (texto.contains(QLatin1Char('x'))) {
            const double f = vx.vxVal(QString(texto).remove(QLatin1Char('x')));
            if (f != 0)
                factor = importe(f);
        } else {
            const double p = vx.vxVal(texto);
            if (p != 0)
                fijos = importe(p);
        }
    }

    // Upper-cased whole, then cut to what the host's column holds ("ß" becomes "SS" first).
    return {numero,
            id,
            cnn.comoLoGuarda(QStringLiteral("cupones"), QStringLiteral("Codigo"),
                             bdd.NoNull(rs.Campo(QStringLiteral("codigo"))).texto().toUpper()),
            cnn.comoLoGuarda(QStringLiteral("cupones"), QStringLiteral("Descripcion"),
                             bdd.NoNull(rs.Campo(QStringLiteral("nombre"))).texto().toUpper()),
            letra,
            factor,
            fijos,
            importe(vx.vxVal(bdd.NoNull(rs.Campo(QStringLiteral("descuento"))).texto()) * 100),
            fechaDePromocion(rs.Campo(QStringLiteral("fecha_inicio")), inicioConHora),
            fechaDePromocion(rs.Campo(QStringLiteral("fecha_limite")), finConHora)};
}

} // namespace

void clsPromociones::LeerPromociones() {
    SesionDeTrabajo s(m_e, NombresDeTrabajos::leerPromociones);
    if (!s.abreRemota() || !s.abreLocal())
        return;
    s.ocupa();

    // Only the progress caption shows it: unattended, a round trip to the platform saved.
    const qint32 total =
        s.conAvance() ? static_cast<qint32>(m_e.oBdDLocal->LastRec(*s.remota, QStringLiteral("promociones"))) : 0;
    if (!m_e.oBdDRemota->AbrirTabla(
            s.rs, *s.remota, QStringLiteral("promociones"),
            QStringLiteral("id_promocion,codigo,nombre,puntos,descuento,tipo,fecha_inicio,fecha_limite"), true)) {
        s.resumen(NombresDeTrabajos::leerPromociones +
                  QStringLiteral(": la plataforma no tiene promociones; los cupones quedan como estaban"));
        s.libera();
        return;
    }

    qint32 i = 0;
    qint32 lastId = 0;
    int insertados = 0;
    int repetidos = 0;
    auto& bdd = *m_e.oBdDLocal;
    const qsizetype tamanoLote = std::max(1, m_e.iTamanoLote);
    const auto& columnas = s.local->columnas(QStringLiteral("cupones"));
    const bool inicioConHora = columnas.value(QStringLiteral("iniciopromocion")) == QMetaType::QDateTime;
    const bool finConHora = columnas.value(QStringLiteral("finpromocion")) == QMetaType::QDateTime;

    // The coupons are replaced all or nothing: the old ones go and the new ones come in one
    // transaction, with the marker, so that a failure half-way leaves the restaurant's coupons
    // exactly as they were. TRUNCATE would commit at once, hence DELETE.
    {
        s.antesDeEscribir();
        Transaccion t(*s.local);
        s.local->Execute(QStringLiteral("DELETE FROM cupones"));
        // The table was emptied in this transaction, so a coupon with a given remote id exists
        // only if this run stored it: the ids stored answer the lookup without asking the host.
        QSet<qint32> guardados;
        QList<QList<hostlib::Valor>> lote;
        QList<qint32> idsDelLote;
        // A coupon the host refuses (a discount too large for its column, a rule of the table) is
        // left out and named; the others go in. The next run, which reads every promotion again,
        // tries it once more.
        const auto guarda = [&] {
            const auto rechazos = ApartaRechazos::guarda(
                lote.size(),
                [&](qsizetype desde, qsizetype hasta) {
                    s.local->insertaFilas(QStringLiteral("cupones"), kColumnas, lote.mid(desde, hasta - desde));
                },
                [&] { s.local->insertaFaltantes(QStringLiteral("cupones"), kColumnas, QStringLiteral("FALSE"), {}); });
            for (const ApartaRechazos::Rechazo& r : rechazos)
                s.omite(QStringLiteral("promociones"), QStringLiteral("id_promocion %1").arg(idsDelLote.at(r.indice)),
                        QStringLiteral("(la fila)"), QStringLiteral("el host no la guardó: ") + r.motivo);
            insertados -= rechazos.size();
            lote.clear();
            idsDelLote.clear();
        };
        while (!s.rs->Eof()) {
            if (i == std::numeric_limits<qint32>::max())
                throw hostlib::Error(QStringLiteral("Leer promociones: el contador de filas se desbordó"));
            ++i;
            const hostlib::Valor idRemoto = s.rs->Campo(QStringLiteral("id_promocion"));
            qint32 id = 0;
            try {
                id = idRemoto.aEntero32();
            } catch (const hostlib::Error&) {
                s.omite(QStringLiteral("promociones"),
                        QStringLiteral("id_promocion ") +
                            (idRemoto.esNulo() ? QStringLiteral("NULL") : idRemoto.texto()),
                        QStringLiteral("id_promocion"), QStringLiteral("no es un número entero de 32 bits"));
                s.rs->MoveNext();
                continue;
            }
            lastId = id;
            s.progreso([&] { return QStringLiteral("%1 de %2\r\nId: %3").arg(i).arg(total).arg(id); });

            if (guardados.contains(id)) {
                ++repetidos;
            } else {
                guardados.insert(id);
                lote.append(
                    cupon(*s.rs, guardados.size(), id, bdd, *s.local, *m_e.oLibVXRT, inicioConHora, finConHora));
                idsDelLote.append(id);
                ++insertados;
                if (lote.size() >= tamanoLote)
                    guarda();
            }
            s.rs->MoveNext();
        }
        if (!lote.isEmpty())
            guarda();
        bdd.GrabaDato(QStringLiteral("UPL_Quirolan"), lastId, *s.local, QStringLiteral("configura"));
        t.confirma();
    }

    s.resumen(QStringLiteral("%1: leídas %2, insertadas %3, repetidas %4, omitidas %5, UPL_Quirolan %6")
                  .arg(NombresDeTrabajos::leerPromociones)
                  .arg(i)
                  .arg(insertados)
                  .arg(repetidos)
                  .arg(s.omitidas())
                  .arg(lastId),
              {i, insertados, repetidos});
    s.libera();
}
