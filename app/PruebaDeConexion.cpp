/*
 * Runs the start-up with a windowless screen, then opens each database and collects one line per
 * step in m_lineas.
 */
#include "PruebaDeConexion.h"

#include "PantallaSinVentana.h"

#include <Error.h>


int PruebaDeConexion::ejecuta() {
    Entorno& e = m_comun.e();
    PantallaSinVentana pantalla(e);
    // e.pantalla points to a local object, so it is set back to null before returning.
    e.pantalla = &pantalla;
    e.bAutomatico = true;
    bool bien = false;
    // Which folder was tried: a mistyped --carpeta or LQ_CARPETA shows here.
    m_lineas << QStringLiteral("Carpeta de datos: %1").arg(e.carpeta);
    try {
        if (!m_comun.Inicia()) {
            m_lineas << QStringLiteral("ERROR: la carpeta de Mesaclara Premium que indica %1 no es una instalación "
                                       "válida: %2")
                            .arg(e.ajustes.ruta(), e.cMotivoRutaMC);
        } else {
            // Both databases are tested even when the local one fails, because each result is kept
            // apart before the two are combined.
            const bool local = prueba(QStringLiteral("Base de datos local"), *e.oBdDLocal);
            const bool remota = prueba(QStringLiteral("Base de datos remota"), *e.oBdDRemota);
            bien = local && remota;
        }
    } catch (const hostlib::Error& error) {
        m_lineas << QStringLiteral("ERROR: %1").arg(PantallaSinVentana::enUnaLinea(error.mensaje()));
    }
    // Objects are released on every path, including after a caught error.
    m_comun.LiberaObjetos();
    e.pantalla = nullptr;
    return bien ? 0 : 1;
}

bool PruebaDeConexion::prueba(const QString& cual, hostlib::BasesDD& bdd) {
    std::unique_ptr<hostlib::Conexion> cnn;
    if (!bdd.AbrirBdD(cnn, bdd.cMiBase)) {
        m_lineas << QStringLiteral("%1: ERROR %2").arg(cual, bdd.ultimoError());
        return false;
    }
    try {
        hostlib::Resultado q = cnn->consulta(QStringLiteral("SELECT VERSION(), DATABASE(), CURRENT_USER()"));
        q.next();
        const QString cifrado = cnn->cifrado();
        // An empty cifrado value is reported as an unencrypted link; otherwise it is shown as the
        // TLS version.
        m_lineas << QStringLiteral("%1: bien; servidor %2, versión %3, base %4, usuario %5, %6")
                        .arg(cual, modComun::servidorDe(bdd), q.value(0).toString(), q.value(1).toString(),
                             q.value(2).toString(),
                             cifrado.isEmpty() ? QStringLiteral("enlace sin cifrar")
                                               : QStringLiteral("enlace cifrado (TLS %1)").arg(cifrado));
    } catch (const hostlib::Error& error) {
        m_lineas << QStringLiteral("%1: ERROR %2").arg(cual, PantallaSinVentana::enUnaLinea(error.mensaje()));
        // The connection is closed both after an error and after success.
        bdd.CierraBdD(cnn);
        return false;
    }
    bdd.CierraBdD(cnn);
    return true;
}
