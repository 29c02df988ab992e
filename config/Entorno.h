#pragma once
#include "ArchivoDeAjustes.h"
#include "Bitacora.h"
#include "CuentasDeTrabajo.h"
#include "Pantalla.h"

#include <BasesDD.h>
#include <DeArchivos.h>
#include <DelRegistro.h>
#include <LibVXRT.h>
#include <Objeto.h>
#include <Utilerias.h>

#include <QDate>
#include <QSet>
#include <QStringList>

#include <memory>

// The program-wide state that the shell and the jobs share: the host component objects, the
// unattended-mode flag, the screen, the log and the program folder.
struct Entorno {
    std::shared_ptr<hostlib::LibVXRT> oLibVXRT;
    std::shared_ptr<hostlib::BasesDD> oBdDLocal;
    std::shared_ptr<hostlib::DeAyudaMC> oDeAyudaMC;
    std::shared_ptr<hostlib::DeArchivos> oDeArchivos;
    std::shared_ptr<hostlib::DeEquipo> oDeEquipo;
    std::shared_ptr<hostlib::DeMonedas> oDeMonedas;
    std::shared_ptr<hostlib::DelRegistro> oDelRegistro;
    std::shared_ptr<hostlib::Utilerias> oUtilerias;
    std::shared_ptr<hostlib::BasesDD> oBdDRemota;

    bool bAutomatico = false;
    Pantalla* pantalla = nullptr;
    Bitacora* bitacora = nullptr;

    QString carpeta; // the program folder (also the current directory)
    // This program's settings, carpeta + "/LealtadQuirolan.ini": every reader and writer asks it.
    ArchivoDeAjustes ajustes;

    // Rows a job reads, looks up and stores together: one round trip per batch instead of per row.
    // At 50,000 a batch of tickets still fits in one INSERT (about 6 MB of text, under the 8 MB a
    // statement may take) and holds some 25 MB; 100,000 tickets cost the platform four round trips.
    int iTamanoLote = 50000;

    // Set when a job could not open a database: the job stays silent, the unattended run
    // ends with a non-zero status.
    bool bFallaConexion = false;

    // Rows the jobs of this run skipped because they could not be converted or stored (each named
    // in the log): the unattended run then ends with its own exit status.
    qint64 iFilasOmitidas = 0;
    // Of those, the ones passed for good (no platform movement: a counter sale's ticket): no later
    // run reads them again, so none of them waits.
    qint64 iFilasDescartadas = 0;

    // Rows an administrator gave up ("--abandona-fila"), as "<table> <key>" in the words of the log
    // line that skipped them: a job that meets one again logs it and goes past it, no longer
    // counting it as waiting.
    QSet<QString> filasAbandonadas;
    bool filaAbandonada(const QString& tabla, const QString& llave) const {
        return filasAbandonadas.contains(tabla + u' ' + llave);
    }

    // The day of the run for the date markers; the system's date unless a test sets it.
    QDate dHoy;
    QDate hoy() const { return dHoy.isValid() ? dHoy : QDate::currentDate(); }

    // Why the Mesaclara Premium path is no installation, once VerificaRutaMC has refused it.
    QString cMotivoRutaMC;

    // The first line of this run that says why it did not end as asked (a job's error, a database
    // that did not open, a refusal), for the record of runs.
    QString cPrimeraFalla;
    // The counts of the job running now, for the record of runs.
    CuentasDeTrabajo cuentasDelTrabajo;

    // Yes/No question (question icon; No as default when noPorDefecto). True for Yes.
    bool Confirma(const QString& pregunta, const QString& titulo, bool noPorDefecto) const;
    // "Proceso terminado" under "Atención", unless unattended, with the job's summary lines under
    // it; with skipped rows it says how many and offers to open the log, which names each.
    void AvisaTerminado(const QStringList& resumen = {}, qint64 omitidas = 0) const;
    // A log line, when there is a log.
    void registra(const QString& linea) const;
    // A log line that says why the run or a job did not end as asked; the first one is kept.
    void registraFalla(const QString& linea);
};
