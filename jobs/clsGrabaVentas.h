#pragma once
#include <Entorno.h>
#include <Error.h>

#include <QList>

#include <optional>
#include <variant>

class SesionDeTrabajo;

// Sales upload: bonus points down, point adjustments up, tickets up.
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

    // Each stores one batch in one transaction, after one lookup of what the other side has.
    void GrabaAdicionales(hostlib::Conexion& cnn, QList<Adicional> lote);
    void SubeAjustes(SesionDeTrabajo& s, const QList<Ajuste>& lote);
    void apartaTicketsDeLaPlataforma(SesionDeTrabajo& s);
    void SubeVentas(SesionDeTrabajo& s, const QList<Venta>& lote);
    struct Nueva;
    struct Rechazo {
        qsizetype indice; // in the batch's new tickets
        QString motivo;
    };
    static void filasDeVenta(const Nueva& n, QList<QList<hostlib::Valor>>& filas);
    // Stores the tickets nuevas[desde, hasta) that the platform lacks; rows added. primerId gets the
    // id of the first row added, unless it already has one.
    qint64 insertaVentas(SesionDeTrabajo& s, const QList<Nueva>& nuevas, qsizetype desde, qsizetype hasta,
                         qint64& primerId);
    // After the server refused the statement for nuevas[desde, hasta): stores the rest and names
    // each refused ticket in rechazos; raises original when too many are refused.
    void hallaRechazos(SesionDeTrabajo& s, const QList<Nueva>& nuevas, qsizetype desde, qsizetype hasta,
                       const QString& motivo, qint64& filas, qint64& primerId, QList<Rechazo>& rechazos,
                       const hostlib::Error& original);
    qsizetype tamanoLote() const;
    // The remote row as a movement to post, or the column that keeps it from being one and why.
    struct Falta {
        QString columna, motivo;
    };
    static std::variant<Adicional, Falta> adicionalDe(hostlib::Recordset& rs);

    Entorno& m_e;
    int m_adicionalesGrabados = 0;
    int m_adicionalesExistentes = 0;
    qint64 m_ajustesSubidos = 0;
    qint64 m_ajustesExistentes = 0;
    qint64 m_ventasGrabadas = 0;
    qint64 m_ventasExistentes = 0;
};
