#include "clsPromociones.h"

#include "SesionDeTrabajo.h"

#include <Error.h>

#include <limits>

namespace {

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
    auto& vx = *m_e.oLibVXRT;

    // The coupons are replaced all or nothing: the old ones go and the new ones come in one
    // transaction, with the marker, so that a failure half-way leaves the restaurant's coupons
    // exactly as they were. TRUNCATE would commit at once, hence DELETE.
    s.local->BeginTrans();
    try {
        s.local->Execute(QStringLiteral("DELETE FROM cupones"));
        while (!s.rs->Eof()) {
            if (i == std::numeric_limits<qint32>::max())
                throw hostlib::Error(QStringLiteral("Leer promociones: el contador de filas se desbordó"));
            ++i;
            const qint32 id = s.rs->Campo(QStringLiteral("id_promocion")).aEntero32();
            lastId = id;
            s.progreso(QStringLiteral("%1 de %2\r\nId: %3").arg(i).arg(total).arg(id));

            m_e.oBdDLocal->AbrirTabla(s.rs2, *s.local, QStringLiteral("cupones where IdRemoto=%1").arg(id));
            if (!s.rs2->Eof()) {
                ++repetidos;
                s.rs->MoveNext();
                continue;
            }
            s.rs2->AddNew();
            s.rs2->Asigna(QStringLiteral("IdRemoto"), id);
            s.rs2->Asigna(QStringLiteral("Codigo"),
                          bdd.NoNull(s.rs->Campo(QStringLiteral("codigo"))).texto().toUpper());
            s.rs2->Asigna(QStringLiteral("Descripcion"),
                          bdd.NoNull(s.rs->Campo(QStringLiteral("nombre"))).texto().toUpper());

            const QString tipo = bdd.NoNull(s.rs->Campo(QStringLiteral("tipo"))).texto().toLower();
            if (tipo == QLatin1String("puntos"))
                s.rs2->Asigna(QStringLiteral("Tipo"), QStringLiteral("P"));
            else if (tipo == QLatin1String("puntos y descuento"))
                s.rs2->Asigna(QStringLiteral("Tipo"), QStringLiteral("A"));
            else
                s.rs2->Asigna(QStringLiteral("Tipo"), QStringLiteral("D"));

            const hostlib::Valor puntos = s.rs->Campo(QStringLiteral("puntos"));
            if (!puntos.esNulo()) {
                const QString texto = puntos.texto().toLower();
                if (texto.contains(QLatin1Char('x'))) {
                    const double factor = vx.vxVal(QString(texto).remove(QLatin1Char('x')));
                    if (factor != 0)
                        s.rs2->Asigna(QStringLiteral("FactorDePuntos"), factor);
                } else {
                    const double fijos = vx.vxVal(texto);
                    if (fijos != 0)
                        s.rs2->Asigna(QStringLiteral("puntos"), fijos);
                }
            }

            s.rs2->Asigna(QStringLiteral("Descuento"),
                          vx.vxVal(bdd.NoNull(s.rs->Campo(QStringLiteral("descuento"))).texto()) * 100);

            const QDate inicio = fechaValida(s.rs->Campo(QStringLiteral("fecha_inicio")));
            if (inicio.isValid())
                s.rs2->Asigna(QStringLiteral("InicioPromocion"), inicio);
            const QDate limite = fechaValida(s.rs->Campo(QStringLiteral("fecha_limite")));
            if (limite.isValid())
                s.rs2->Asigna(QStringLiteral("FinPromocion"), limite);

            s.rs2->Update();
            ++insertados;
            s.rs->MoveNext();
        }
        bdd.GrabaDato(QStringLiteral("UPL_Quirolan"), lastId, *s.local, QStringLiteral("configura"));
        s.local->CommitTrans();
    } catch (...) {
        try {
            s.local->RollbackTrans();
        } catch (...) {
            // The first failure is the one to report; closing the connection undoes the rest.
        }
        throw;
    }

    m_e.registra(QStringLiteral("Leer promociones: leídas %1, insertadas %2, repetidas %3, UPL_Quirolan %4")
                     .arg(i)
                     .arg(insertados)
                     .arg(repetidos)
                     .arg(lastId));
    s.libera();
}
