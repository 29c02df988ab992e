#pragma once
#include "CandadoDeCorrida.h"

#include <Bitacora.h>
#include <Entorno.h>
#include <RegistroDeCorridas.h>

#include <QElapsedTimer>

#include <functional>

// The program-wide state of one run (the component objects, the unattended flag, the log) and the
// start-up steps that the window and the headless run share.
class modComun {
public:
    // carpeta: the program folder, which holds the settings file, the key, the report and the log.
    // A simulation (hostlib::Simulacion active) keeps no log file: its lines go to the echo only.
    explicit modComun(const QString& carpeta);
    ~modComun();
    modComun(const modComun&) = delete;
    modComun& operator=(const modComun&) = delete;

    Entorno& e() { return m_e; }
    Bitacora& bitacora() { return m_bitacora; }

    // The folder that holds the settings file, the key, the log, the report and the lock: the one
    // named on the command line (indicada), else LQ_CARPETA, else the system's data folder when the
    // program was installed (an executable in "bin" beside "share/lealtadquirolan"), else the
    // executable's own folder, the portable layout.
    static QString carpetaDelPrograma(const QString& indicada = {});

    void CreaObjetos();
    void LiberaObjetos();

    // The load steps before the window is filled: the remote database object, the settings-file
    // path, the component objects, the host installation check and the settings. False when the
    // host check failed (the settings were then never read).
    bool Inicia();

    // "servidor:puerto" of a database object, the port it would connect to.
    static QString servidorDe(const hostlib::BasesDD& bdd);

    // " Servidor: ...\r  Base de datos: ..." and, in the development folder, "\r\n  Remoto: ...".
    QString TextoConexiones() const;

    // Exit status of a run refused because another instance of this installation runs a job.
    static constexpr int kEstadoOcupado = 3;
    // Every job ended, but rows were skipped (each named in the log).
    static constexpr int kEstadoConOmisiones = 4;

    // Runs one job between its start and end lines in the log, holding the installation's run
    // lock meanwhile (and, through its connection to the host database, the database's lock). False,
    // with nothing run, when another instance holds either: the refusal is logged, and told to the
    // person unless unattended. An error (a lock file that is a link, among others) is logged and
    // passed on.
    bool corre(const QString& nombre, const std::function<void()>& corredor);

    // An unattended run takes the lock before its start-up and keeps it over all its switches, so
    // that a refused run changes nothing at all and a run's jobs are never interleaved with
    // another's. 0 when the run may go on; otherwise its exit status (kEstadoOcupado when another
    // instance holds it, 1 when the lock file is a link), the reason logged.
    int apartaCorrida(const QString& nombre);
    void sueltaCorrida();
    // The exit status of an unattended run refused before the jobs `pendientes` (the refused one
    // first), each job taking the host database's lock on its own connection: kEstadoOcupado while
    // none of the run's jobs had ended, for then nothing was done; once one had, another run took
    // the database between two jobs and this one did not finish: 1, with a log line naming the
    // jobs done and those not.
    int estadoDelRechazo(const QStringList& pendientes);

    void registraInicio(const QString& modo, const QString& lineaDeComandos);
    // The run's last log line and its line in the record of runs (none in a simulation). Returns
    // the exit status, less a success when the log could not be kept: a scheduler must learn
    // that nothing was kept.
    int terminaCorrida(int codigo);

    // The record of runs beside the log.
    QString rutaDelRegistro() const;

private:
    void registraFin(int codigo);
    // 0, kEstadoOcupado or 1, as apartaCorrida.
    int tomaCandado(const QString& nombre, bool avisaALaPersona);
    void rechaza(const QString& texto, bool avisaALaPersona);
    // The settings file and the key hold credentials: a copy or an edit may have opened them up.
    void soloParaSuDueno(const QString& ruta) const;
    // Raises an error when a file the program writes is a symbolic link, or when the settings file
    // is there but cannot be read or understood: the run must stop before it writes anything.
    void revisaArchivosPropios() const;
    // A run killed while it rewrote the settings file or wrote the key leaves its temporary copy
    // beside it (the key's holds the key); a copy this old belongs to no rewrite under way.
    static constexpr int kSegundosDeCopiaSobrante = 5 * 60;
    void quitaCopiasSobrantes() const;

    Bitacora m_bitacora;
    Entorno m_e;
    CandadoDeCorrida m_candado;
    bool m_corridaApartada = false;
    QStringList m_terminados; // the jobs of this unattended run that ended, in order
    QElapsedTimer m_duracion;
    QString m_bases; // the databases of this run, for its last log line
    QString m_lineaDeComandos;
    CorridaDelRegistro m_corrida; // this run, as the record of runs will keep it
};
