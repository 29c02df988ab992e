#pragma once
#include <Entorno.h>
#include <Error.h>

#include <QList>

#include <optional>
#include <variant>

class SesionDeTrabajo;

// Sales upload: three phases in turn, a file each. Bonus points down into the host
// (PuntosAdicionales.cpp), point adjustments up to the platform (AjustesDePuntos.cpp), tickets up
// (SubeTickets.cpp). What they share, the platform's lock, the day a skipped row holds the marker
// at and the batch's size, is kept here (clsGrabaVentas.cpp); the texts and times they compare, in
// ComunDeVentas.
class clsGrabaVentas {
public:
    explicit clsGrabaVentas(Entorno& entorno) : m_e(entorno) {}
    void GrabarVentas();

    // Posts the remote row under the recordset into the host's point statement, once only.
    void GrabaPuntosAdicionales(hostlib::Conexion& cnn, hostlib::Recordset& rs);
    // True when every character is a decimal digit (an empty text too).
    static bool EsNumerico(const QString& texto);

    // A customer key that may stand unquoted in SQL as the platform's id: digits only, not
    // empty, and within the platform's 32-bit ids.
    static std::optional<qint64> ClaveDeCliente(const QString& texto);

private:
    // One row read by a phase, kept until its batch (Entorno::iTamanoLote rows) is stored.
    struct Adicional;
    struct Ajuste;
    struct Venta;

    void PuntosAdicionales(SesionDeTrabajo& s, const QString& desde);
    void AjustesDePuntos(SesionDeTrabajo& s, const QString& desde);
    void SubeTickets(SesionDeTrabajo& s, const QString& desde, const QDate& marcador);
    // Days before the marker that the upload reads again: the optional key "Días de relectura de
    // ventas" of section "Configuración", 0 when missing or not a whole number of days.
    int diasDeRelectura() const;

    // Each stores one batch in one transaction, conditional on what the other side has.
    // A row the other side refused, with the reason.
    template <class T>
    using RechazoDe = std::pair<T, QString>;
    void GrabaAdicionales(hostlib::Conexion& cnn, QList<Adicional> lote, QList<RechazoDe<Adicional>>& rechazados);
    void SubeAjustes(SesionDeTrabajo& s, const QList<Ajuste>& lote);
    // The platform's lock for this run's movements, taken before the first write.
    void apartaLaPlataforma(SesionDeTrabajo& s);
    void SubeVentas(SesionDeTrabajo& s, const QList<Venta>& lote);
    struct Nueva;
    static void filasDeVenta(const Nueva& n, QList<QList<hostlib::Valor>>& filas);
    // The condition, on a platform row x and a row v to write, that both are the same moment at the
    // precision of the platform's Fecha; and a moment as a key at that precision.
    QString mismoMomento() const;
    QString momentoDeLlave(const QString& momento) const;
    QString yaArriba(SesionDeTrabajo& s) const;
    // A skipped row of that day waits: the marker does not pass it.
    void espera(const QDate& fecha);
    qsizetype tamanoLote() const;
    // The remote row as a movement to post, or the column that keeps it from being one and why.
    struct Falta {
        QString columna, motivo;
    };
    static std::variant<Adicional, Falta> adicionalDe(hostlib::Recordset& rs);

    Entorno& m_e;
    bool m_plataformaApartada = false;
    bool m_fechaSinHora = false; // the platform's log_saldos.Fecha is a DATE
    QDate m_esperaDesde;         // the oldest day of a row skipped in this run
    int m_adicionalesGrabados = 0;
    int m_adicionalesExistentes = 0;
    // The statement rows this run's bonuses became, as runs of ids [first, last]: they came from
    // the platform, so the adjustments phase need not ask it whether it has them.
    QList<std::pair<qint64, qint64>> m_idsDeAdicionales;
    bool esAdicionalDeEstaCorrida(qint64 id) const;
    qint64 m_ajustesSubidos = 0;
    qint64 m_ajustesExistentes = 0;
    qint64 m_ventasGrabadas = 0;
    qint64 m_ventasExistentes = 0;
};
