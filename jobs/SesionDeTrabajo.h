#pragma once
#include <Entorno.h>

#include <QElapsedTimer>
#include <QMutex>

#include <concepts>
#include <memory>

// The frame every job shares: opens the platform's and the host's databases through their
// objects, shows the job as busy, and on every path (an error included) closes the recordsets
// and both connections through oBdDRemota and gives the normal cursor back.
class SesionDeTrabajo {
public:
    SesionDeTrabajo(Entorno& entorno, const QString& trabajo);
    ~SesionDeTrabajo();
    SesionDeTrabajo(const SesionDeTrabajo&) = delete;
    SesionDeTrabajo& operator=(const SesionDeTrabajo&) = delete;

    // Each opens one database; on failure the reason goes to the log, bFallaConexion is set and
    // the person (if any) is told that the job did not run and why; the job is to stop then.
    bool abreRemota();
    bool abreLocal();

    // Wait cursor, progress panel shown, main window disabled.
    void ocupa();
    // Window enabled, progress panel hidden, completion message (unless unattended) with the
    // summary lines and the count of skipped rows.
    void libera();
    // A summary line of the job's counts: logged, and repeated under the completion message.
    void resumen(const QString& linea, const CuentasDeTrabajo& cuentas = {});
    // The summary most jobs write, "<titulo>: leídos N, <guardados> N, existentes N, omitidos N"
    // and then cola, built from the counts the record of runs keeps.
    void resumen(const QString& titulo, const QString& guardados, const CuentasDeTrabajo& cuentas, qint64 omitidos,
                 const QString& cola = {});

    // "servidor:puerto" of a database object, the port it would connect to.
    static QString servidorDe(const hostlib::BasesDD& bdd);

    void progreso(const QString& texto); // caption of the progress panel, then a repaint (at most every 50 ms)
    // The same, with the caption built only when there is a window to show it: unattended, a text
    // per row would cost more than some of the rows' own work.
    template <class F>
        requires std::invocable<F>
    void progreso(F&& texto) {
        if (conAvance())
            progreso(QString(texto()));
    }
    bool conAvance() const { return e.pantalla && e.pantalla->muestraAvance(); }

    // A row that cannot be converted or stored is skipped, never the run: one log line naming the
    // table, the row's key, the column and the reason; counted for the job's summary and the run's
    // exit status. Skipped is not given up: the job keeps its marker from passing the row, so that
    // every later run tries it again until it is stored (true). A row the administrator gave up
    // ("--abandona-fila") is only logged and may be passed (false). Safe from a batch stored in
    // the background while the reader skips rows of its own.
    bool omite(const QString& tabla, const QString& llave, const QString& columna, const QString& motivo);
    // A row that is no movement for the other side by its own data (a customer key that is no
    // platform id): logged and counted as omite does, and passed, as the upload always did.
    void descarta(const QString& tabla, const QString& llave, const QString& columna, const QString& motivo);
    qint64 omitidas() const {
        QMutexLocker candado(&m_candadoDeCuentas);
        return m_omitidas;
    }

    // Before each write, on either side: the host's link carries the database's run lock, and once
    // it is gone another run may be working beside this one.
    void antesDeEscribir() const;

    Entorno& e;
    std::unique_ptr<hostlib::Conexion> remota;
    std::unique_ptr<hostlib::Conexion> local;
    std::unique_ptr<hostlib::Recordset> rs;  // remote recordset
    std::unique_ptr<hostlib::Recordset> rs2; // host recordset
    std::unique_ptr<hostlib::Recordset> rs3; // a third, for lookups

private:
    bool abre(hostlib::BasesDD& bdd, std::unique_ptr<hostlib::Conexion>& cnn, const QString& cual);
    QString m_trabajo;
    QStringList m_resumen;
    mutable QMutex m_candadoDeCuentas;
    qint64 m_omitidas = 0;
    bool m_ocupada = false;
    QElapsedTimer m_desdeRepinta;
};
