/*
 * Holds one job's connections, recordsets and window state from start to end. abreRemota and
 * abreLocal open the connections, and ocupa and libera bracket the busy window. resumen gathers
 * lines that libera passes to AvisaTerminado with the skipped count. omite and descarta update
 * shared counters under a mutex, because a background batch may call them alongside the reader.
 * The destructor closes everything through oBdDRemota.
 */
#include "SesionDeTrabajo.h"

#include <Error.h>

SesionDeTrabajo::SesionDeTrabajo(Entorno& entorno, const QString& trabajo) : e(entorno), m_trabajo(trabajo) {}

SesionDeTrabajo::~SesionDeTrabajo() {
    // Recordsets are closed first, then the remote and local connections.
    e.oBdDRemota->CierraTabla(rs);
    e.oBdDRemota->CierraTabla(rs2);
    e.oBdDRemota->CierraTabla(rs3);
    e.oBdDRemota->CierraBdD(remota);
    e.oBdDRemota->CierraBdD(local);
    if (e.pantalla)
        e.pantalla->cursorEspera(false);
}

bool SesionDeTrabajo::abreRemota() {
    return abre(*e.oBdDRemota, remota, QStringLiteral("remota"));
}

bool SesionDeTrabajo::abreLocal() {
    return abre(*e.oBdDLocal, local, QStringLiteral("local"));
}

// On failure, bFallaConexion is set and the reason is logged. A dialog is shown only when the run
// is attended and has a window.
bool SesionDeTrabajo::abre(hostlib::BasesDD& bdd, std::unique_ptr<hostlib::Conexion>& cnn, const QString& cual) {
    if (bdd.AbrirBdD(cnn, bdd.cMiBase))
        return true;
    e.bFallaConexion = true;
    e.registraFalla(QStringLiteral("%1: no se abrió la base de datos %2: %3").arg(m_trabajo, cual, bdd.ultimoError()));
    // Otherwise the window would look as after a run that found nothing to do.
    if (!e.bAutomatico && e.pantalla)
        e.pantalla->avisa(QStringLiteral("No se hizo %1: no se pudo abrir la base de datos %2 \"%3\" en el servidor "
                                         "%4.\r\n\r\n%5")
                              .arg(m_trabajo, cual, bdd.cMiBase, servidorDe(bdd), bdd.ultimoError()),
                          QStringLiteral("Atención"), Pantalla::Icono::Exclamacion);
    return false;
}

QString SesionDeTrabajo::servidorDe(const hostlib::BasesDD& bdd) {
    const QString puerto = bdd.cPuerto.trimmed();
    // A blank port falls back to 3306: cRuta " db1 " with an empty cPuerto gives "db1:3306".
    return bdd.cRuta.trimmed() + u':' + (puerto.isEmpty() ? QStringLiteral("3306") : puerto);
}

void SesionDeTrabajo::ocupa() {
    m_ocupada = true;
    if (!e.pantalla)
        return;
    e.pantalla->cursorEspera(true);
    e.pantalla->muestraProgreso(true);
    e.pantalla->habilita(false);
}

void SesionDeTrabajo::libera() {
    m_ocupada = false;
    if (e.pantalla) {
        e.pantalla->habilita(true);
        e.pantalla->muestraProgreso(false);
    }
    // Called with or without a window; the summary and skipped count always reach AvisaTerminado.
    e.AvisaTerminado(m_resumen, m_omitidas);
}

void SesionDeTrabajo::resumen(const QString& linea, const CuentasDeTrabajo& cuentas) {
    e.registra(linea);
    m_resumen << linea;
    // Each line also adds its counts to the run's totals, so an empty CuentasDeTrabajo adds
    // nothing.
    e.cuentasDelTrabajo += cuentas;
}

void SesionDeTrabajo::resumen(const QString& titulo, const QString& guardados, const CuentasDeTrabajo& cuentas,
                              qint64 omitidos, const QString& cola) {
    // Title "X", guardados "grabados" and counts 10/7/2 with 1 skipped give "X: leídos 10,
    // grabados 7, existentes 2, omitidos 1".
    resumen(QStringLiteral("%1: leídos %2, %3 %4, existentes %5, omitidos %6")
                    .arg(titulo)
                    .arg(cuentas.leidos)
                    .arg(guardados)
                    .arg(cuentas.guardados)
                    .arg(cuentas.existentes)
                    .arg(omitidos) +
                cola,
            cuentas);
}

void SesionDeTrabajo::progreso(const QString& texto) {
    if (!e.pantalla)
        return;
    e.pantalla->ponProgreso(texto);
    // Every row sets the caption, but letting the window repaint for each of thousands of rows per
    // second would cost more than the work; a few times a second keeps it alive and current.
    constexpr qint64 kRepintaCadaMs = 50;
    // The timer is invalid before the first call, so the first caption always repaints.
    if (!m_desdeRepinta.isValid() || m_desdeRepinta.elapsed() >= kRepintaCadaMs) {
        e.pantalla->repinta();
        m_desdeRepinta.start();
    }
}

bool SesionDeTrabajo::omite(const QString& tabla, const QString& llave, const QString& columna,
                           const QString& motivo) {
    // An abandoned row is logged only and is not counted. The false return lets the caller move
    // its marker past it.
    if (e.filaAbandonada(tabla, llave)) {
        e.registra(QStringLiteral("%1: fila de %2 (%3) abandonada por el administrador, no se vuelve a intentar; "
                                  "campo %4: %5")
                       .arg(m_trabajo, tabla, llave, columna, motivo));
        return false;
    }
    {
        QMutexLocker candado(&m_candadoDeCuentas);
        ++m_omitidas;
        ++e.iFilasOmitidas;
    }
    e.registra(QStringLiteral("%1: fila omitida de %2 (%3), campo %4: %5; la siguiente corrida la vuelve a intentar")
                   .arg(m_trabajo, tabla, llave, columna, motivo));
    return true;
}

void SesionDeTrabajo::descarta(const QString& tabla, const QString& llave, const QString& columna,
                               const QString& motivo) {
    {
        // Unlike omite, this skips the abandonment check and also counts the row as discarded, so
        // the caller never holds its marker for it.
        QMutexLocker candado(&m_candadoDeCuentas);
        ++m_omitidas;
        ++e.iFilasOmitidas;
        ++e.iFilasDescartadas;
    }
    e.registra(
        QStringLiteral("%1: fila omitida de %2 (%3), campo %4: %5").arg(m_trabajo, tabla, llave, columna, motivo));
}

void SesionDeTrabajo::antesDeEscribir() const {
    // Only the local link is checked; with no local connection open this does nothing.
    if (local && !local->sigueAbierta())
        throw hostlib::Error(QStringLiteral("%1: se perdió la conexión con la base de datos local %2, que aparta la "
                                            "instalación para esta corrida; el trabajo se detiene sin escribir más")
                                 .arg(m_trabajo, local->descripcion()));
}
