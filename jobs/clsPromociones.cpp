#include "clsPromociones.h"

#include "SesionDeTrabajo.h"
#include "Transaccion.h"

#include <Error.h>

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// The host's coupon columns, in the order every batch row gives them.
const QStringList kColumnas = {
    QStringLiteral("IdRemoto"),  QStringLiteral("Codigo"),          QStringLiteral("Descripcion"),
    QStringLiteral("Tipo"),      QStringLiteral("FactorDePuntos"),  QStringLiteral("puntos"),
    QStringLiteral("Descuento"), QStringLiteral("InicioPromocion"), QStringLiteral("FinPromocion")};

// A zero date (0000-00-00) or a date with a zero month or day reaches us as an invalid date,
// or as text; neither may become a coupon's date. Gives an invalid date for those and NULL.
QDate fechaValida(const hostlib::Valor& v) {
    using T = hostlib::Valor::Tipo;
    switch (v.tipo()) {
    case T::Fecha:
    case T::FechaHora:
        return v.aFecha();
    case T::Texto:
        return QDate::fromString(v.texto().trimmed().left(10), QStringLiteral("yyyy-MM-dd"));
    default:
        return {};
    }
}

// The shortest decimal text that reads back as the same double. The server rounds it to the
// column's decimals as it rounds a bound double (1.005 gives 1.01), which the 17 digits of a
// double's literal would not (1.0049999999999999 gives 1.00).
hostlib::Valor importe(double x) {
    return hostlib::Valor::decimal(QString::number(x, 'f', QLocale::FloatingPointShortest));
}

// One promotion as the values of kColumnas. A points column or a date the promotion does not set
// gets what the host's table gives a coupon that leaves it out (0 and NULL), so that a whole batch
// goes in one statement and the coupons keep the platform's order in their Id.
QList<hostlib::Valor> cupon(const hostlib::Recordset& rs, qint32 id, hostlib::BasesDD& bdd, hostlib::LibVXRT& vx) {
    const QString tipo = bdd.NoNull(rs.Campo(QStringLiteral("tipo"))).texto().toLower();
    QString letra = QStringLiteral("D");
    if (tipo == QLatin1String("puntos"))
        letra = QStringLiteral("P");
    else if (tipo == QLatin1String("puntos y descuento"))
        letra = QStringLiteral("A");

    hostlib::Valor factor = hostlib::Valor::decimal(QStringLiteral("0"));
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

    const QDate inicio = fechaValida(rs.Campo(QStringLiteral("fecha_inicio")));
    const QDate limite = fechaValida(rs.Campo(QStringLiteral("fecha_limite")));
    return {id,
            bdd.NoNull(rs.Campo(QStringLiteral("codigo"))).texto().toUpper(),
            bdd.NoNull(rs.Campo(QStringLiteral("nombre"))).texto().toUpper(),
            letra,
            factor,
            fijos,
            importe(vx.vxVal(bdd.NoNull(rs.Campo(QStringLiteral("descuento"))).texto()) * 100),
            inicio.isValid() ? hostlib::Valor(inicio) : hostlib::Valor(),
            limite.isValid() ? hostlib::Valor(limite) : hostlib::Valor()};
}

} // namespace

void clsPromociones::LeerPromociones() {
    SesionDeTrabajo s(m_e, QStringLiteral("Leer promociones"));
    if (!s.abreRemota() || !s.abreLocal())
        return;
    s.ocupa();

    const qint32 total = static_cast<qint32>(m_e.oBdDLocal->LastRec(*s.remota, QStringLiteral("promociones")));
    if (!m_e.oBdDRemota->AbrirTabla(
            s.rs, *s.remota, QStringLiteral("promociones"),
            QStringLiteral("id_promocion,codigo,nombre,puntos,descuento,tipo,fecha_inicio,fecha_limite"), true)) {
        m_e.registra(
            QStringLiteral("Leer promociones: la plataforma no tiene promociones; los cupones quedan como estaban"));
        s.libera();
        return;
    }

    qint32 i = 0;
    qint32 lastId = 0;
    int insertados = 0;
    int repetidos = 0;
    auto& bdd = *m_e.oBdDLocal;
    const qsizetype tamanoLote = std::max(1, m_e.iTamanoLote);

    // The coupons are replaced all or nothing: the old ones go and the new ones come in one
    // transaction, with the marker, so that a failure half-way leaves the restaurant's coupons
    // exactly as they were. TRUNCATE would commit at once, hence DELETE.
    {
        Transaccion t(*s.local);
        s.local->Execute(QStringLiteral("DELETE FROM cupones"));
        // The table was emptied in this transaction, so a coupon with a given remote id exists
        // only if this run stored it: the ids stored answer the lookup without asking the host.
        QSet<qint32> guardados;
        QList<QList<hostlib::Valor>> lote;
        while (!s.rs->Eof()) {
            if (i == std::numeric_limits<qint32>::max())
                throw hostlib::Error(QStringLiteral("Leer promociones: el contador de filas se desbordó"));
            ++i;
            const qint32 id = s.rs->Campo(QStringLiteral("id_promocion")).aEntero32();
            lastId = id;
            s.progreso(QStringLiteral("%1 de %2\r\nId: %3").arg(i).arg(total).arg(id));

            if (guardados.contains(id)) {
                ++repetidos;
            } else {
                guardados.insert(id);
                lote.append(cupon(*s.rs, id, bdd, *m_e.oLibVXRT));
                ++insertados;
                if (lote.size() >= tamanoLote) {
                    s.local->insertaFilas(QStringLiteral("cupones"), kColumnas, lote);
                    lote.clear();
                }
            }
            s.rs->MoveNext();
        }
        if (!lote.isEmpty())
            s.local->insertaFilas(QStringLiteral("cupones"), kColumnas, lote);
        bdd.GrabaDato(QStringLiteral("UPL_Quirolan"), lastId, *s.local, QStringLiteral("configura"));
        t.confirma();
    }

    m_e.registra(QStringLiteral("Leer promociones: leídas %1, insertadas %2, repetidas %3, UPL_Quirolan %4")
                     .arg(i)
                     .arg(insertados)
                     .arg(repetidos)
                     .arg(lastId));
    s.libera();
}
