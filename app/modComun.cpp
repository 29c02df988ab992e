#include "modComun.h"

#include "LineaDeComandos.h"
#include "PantallaSinVentana.h"

#include <ArchivoSeguro.h>
#include <Error.h>
#include <LeeConfiguracion.h>
#include <ParaPluginsPortables.h>
#include <SesionDeTrabajo.h>
#include <Simulacion.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

using hostlib::CreaObjeto;

modComun::modComun(const QString& carpeta)
    : m_bitacora(hostlib::Simulacion::activa() ? QString() : QDir(carpeta).filePath(QStringLiteral("LealtadQuirolan.log"))),
      m_candado(carpeta) {
    m_e.carpeta = QDir(carpeta).absolutePath();
    m_e.bitacora = &m_bitacora;
    // Only for the tests, which need a job to stop between two batches of a few thousand rows.
    bool ok = false;
    const int lote = qEnvironmentVariableIntValue("LQ_TAMANO_LOTE", &ok);
    if (ok && lote > 0)
        m_e.iTamanoLote = lote;
}

modComun::~modComun() {
    m_e.pantalla = nullptr;
}

QString modComun::carpetaDelPrograma(const QString& indicada) {
    if (!indicada.isEmpty())
        return indicada;
    const QString otra = qEnvironmentVariable("LQ_CARPETA");
    if (!otra.isEmpty())
        return otra;
    const QDir ejecutable(QCoreApplication::applicationDirPath());
    QDir prefijo = ejecutable;
    if (ejecutable.dirName() == QStringLiteral("bin") && prefijo.cdUp() &&
        prefijo.exists(QStringLiteral("share/lealtadquirolan"))) {
        // An installed program's own folder is not writable by the account that runs it.
        const QString base = prefijo.canonicalPath() == QStringLiteral("/usr") ? QString() : prefijo.canonicalPath();
        return base + QStringLiteral("/var/lib/lealtadquirolan");
    }
    // Installed by the Windows setup program, which leaves this file beside the executable: the
    // program's folder under Program Files is not the running account's to write, and the setup
    // made the data folder under ProgramData for that account.
    if (ejecutable.exists(QStringLiteral("LealtadQuirolan.instalado"))) {
        const QString comun = qEnvironmentVariable("ProgramData");
        return QDir::fromNativeSeparators(comun.isEmpty() ? QStringLiteral("C:/ProgramData") : comun) +
               QStringLiteral("/LealtadQuirolan");
    }
    return ejecutable.path();
}

void modComun::CreaObjetos() {
    m_e.oLibVXRT = CreaObjeto<hostlib::LibVXRT>(QStringLiteral("vxmc5.libVXRT"));
    m_e.oBdDLocal = CreaObjeto<hostlib::BasesDD>(QStringLiteral("vxmc5.BasesDD"));
    m_e.oDeAyudaMC = CreaObjeto<hostlib::DeAyudaMC>(QStringLiteral("vxmc5.DeAyudaMC"));
    m_e.oDeArchivos = CreaObjeto<hostlib::DeArchivos>(QStringLiteral("vxmc5.deArchivos"));
    m_e.oDeEquipo = CreaObjeto<hostlib::DeEquipo>(QStringLiteral("vxmc5.DeEquipo"));
    m_e.oDeMonedas = CreaObjeto<hostlib::DeMonedas>(QStringLiteral("vxmc5.DeMonedas"));
    m_e.oDelRegistro = CreaObjeto<hostlib::DelRegistro>(QStringLiteral("vxmc5.DelRegistro"));
    m_e.oUtilerias = CreaObjeto<hostlib::Utilerias>(QStringLiteral("vxmc5.Utilerias"));
    // Relative paths (the report, the key) are the program folder's.
    if (!QDir::setCurrent(m_e.carpeta))
        throw hostlib::Error(QStringLiteral("No se pudo usar la carpeta del programa: %1").arg(m_e.carpeta));
    m_e.oUtilerias->ponArchivoClave(QDir(m_e.carpeta).filePath(QStringLiteral("LealtadQuirolan.key")));
    soloParaSuDueno(m_e.oUtilerias->archivoClave());
}

void modComun::soloParaSuDueno(const QString& ruta) const {
    if (hostlib::Simulacion::activa())
        return;
    // The owner's own bits stay: a file made read-only on purpose stays read-only.
    bool cambio = false;
    QString error;
    if (!hostlib::ArchivoSeguro::restringeAlDueno(ruta, &cambio, &error))
        m_e.registra(QStringLiteral("No se pudieron restringir a su dueño los permisos de %1: %2").arg(ruta, error));
    else if (cambio)
        m_e.registra(QStringLiteral("Permisos de %1 restringidos a su dueño").arg(ruta));
}

void modComun::revisaArchivosPropios() const {
    const QDir carpeta(m_e.carpeta);
    for (const QString& ruta :
         {m_e.ajustes.ruta(), carpeta.filePath(QStringLiteral("LealtadQuirolan.key")), m_bitacora.ruta(),
          carpeta.filePath(QStringLiteral("DiferenciasEnSaldos.txt")), rutaDelRegistro()})
        if (hostlib::ArchivoSeguro::esEnlace(ruta))
            throw hostlib::Error(hostlib::ArchivoSeguro::mensajeEnlace(ruta));
    // Taken for missing, a file that is there would get the built-in defaults written over it and
    // the run would reach for the built-in servers.
    const QString problema = m_e.ajustes.problema();
    if (!problema.isEmpty())
        throw hostlib::Error(
            QStringLiteral("No se puede usar el archivo de configuración %1: %2.").arg(m_e.ajustes.ruta(), problema));
}

void modComun::quitaCopiasSobrantes() const {
    if (hostlib::Simulacion::activa())
        return;
    const QDir carpeta(m_e.carpeta);
    for (const QString& ruta : {m_e.ajustes.ruta(), carpeta.filePath(QStringLiteral("LealtadQuirolan.key"))}) {
        QStringList fallas;
        const QStringList quitadas =
            hostlib::ArchivoSeguro::quitaTemporalesViejos(ruta, kSegundosDeCopiaSobrante, &fallas);
        for (const QString& quitada : quitadas)
            m_e.registra(QStringLiteral("Se borró %1, copia temporal que dejó una corrida detenida mientras "
                                        "reescribía %2")
                             .arg(quitada, QFileInfo(ruta).fileName()));
        for (const QString& falla : fallas)
            m_e.registra(QStringLiteral("No se pudo borrar la copia temporal %1").arg(falla));
    }
}

void modComun::LiberaObjetos() {
    m_e.oLibVXRT.reset();
    m_e.oBdDLocal.reset();
    m_e.oDeAyudaMC.reset();
    m_e.oDeArchivos.reset();
    m_e.oDeEquipo.reset();
    m_e.oDeMonedas.reset();
    m_e.oDelRegistro.reset();
    m_e.oUtilerias.reset();
}

bool modComun::Inicia() {
    m_e.oBdDRemota = CreaObjeto<hostlib::BasesDD>(QStringLiteral("vxmc5.BasesDD"));
    m_e.ajustes = ArchivoDeAjustes(QDir(m_e.carpeta).filePath(QStringLiteral("LealtadQuirolan.ini")));
    revisaArchivosPropios();
    quitaCopiasSobrantes();
    CreaObjetos();
    soloParaSuDueno(m_e.ajustes.ruta());
    if (!ParaPluginsPortables::VerificaRutaMC(m_e))
        return false;
    // Every connection is named in the log with its link; the host's also takes the database's run
    // lock, from here on (the markers above are created whatever runs).
    const auto anota = [this](const QString& cual) {
        return [this, cual](const hostlib::Conexion& cnn) {
            m_e.registra(QStringLiteral("Conexión con la base de datos %1: %2").arg(cual, cnn.resumenDelEnlace()));
        };
    };
    m_e.oBdDLocal->alConectar = anota(QStringLiteral("local"));
    m_e.oBdDRemota->alConectar = anota(QStringLiteral("remota"));
    // An unattended run writes the markers under the database's lock too: a start-up beside
    // another run's job would race it on the settings table. The window, where a person may look
    // on while the nightly run works, takes it for its jobs only.
    const QString candado = hostlib::Conexion::nombreDeCandado(m_e.oBdDLocal->cMiBase);
    if (m_corridaApartada)
        m_e.oBdDLocal->cCandado = candado;
    LeeConfiguracion(m_e);
    m_e.oBdDLocal->cCandado = candado;
    // Which databases a run used, so that a log copied from a site tells it.
    m_corrida.local = {m_e.oBdDLocal->cMiBase, servidorDe(*m_e.oBdDLocal)};
    m_corrida.remota = {m_e.oBdDRemota->cMiBase, servidorDe(*m_e.oBdDRemota)};
    m_bases = QStringLiteral("local %1 en %2, remota %3 en %4")
                  .arg(m_e.oBdDLocal->cMiBase, servidorDe(*m_e.oBdDLocal), m_e.oBdDRemota->cMiBase,
                       servidorDe(*m_e.oBdDRemota));
    return true;
}

QString modComun::servidorDe(const hostlib::BasesDD& bdd) {
    return SesionDeTrabajo::servidorDe(bdd);
}

QString modComun::TextoConexiones() const {
    QString texto = QStringLiteral(" Servidor: ") + m_e.oBdDLocal->cRuta + QChar(13) +
                    QStringLiteral("  Base de datos: ") + m_e.oBdDLocal->cMiBase;
    // The development folder holds the project file; only there is the remote server shown.
    if (m_e.oDeArchivos->HayArchivo(QDir(m_e.carpeta).filePath(QStringLiteral("LealtadQuirolan.pro"))))
        texto += QStringLiteral("\r\n  Remoto: ") + m_e.oBdDRemota->cRuta;
    return texto;
}

void modComun::rechaza(const QString& texto, bool avisaALaPersona) {
    m_e.registraFalla(texto);
    if (avisaALaPersona && m_e.pantalla)
        m_e.pantalla->avisa(texto, QStringLiteral("Atención"), Pantalla::Icono::Exclamacion);
}

int modComun::tomaCandado(const QString& nombre, bool avisaALaPersona) {
    switch (m_candado.toma()) {
    case CandadoDeCorrida::Resultado::Tomado:
        if (m_candado.quitoUnoSinDueno())
            m_e.registra(QStringLiteral("El candado de corrida %1 no decía qué corrida lo tomó (la detuvieron al "
                                        "crearlo) y tenía más de %2 s: se quitó y %3 lo toma")
                             .arg(m_candado.ruta())
                             .arg(CandadoDeCorrida::kSegundosSinDueno)
                             .arg(nombre));
        return 0;
    case CandadoDeCorrida::Resultado::SinCandado:
        // The host database's lock, which every job takes on its own connection, still keeps a
        // second run out; where that cannot be had either, the job does not start.
        m_e.registra(QStringLiteral("No se pudo crear %1 (%2): %3 queda apartada sólo por el candado de la base de "
                                    "datos del host")
                         .arg(m_candado.ruta(), m_candado.motivo(), nombre));
        return 0;
    case CandadoDeCorrida::Resultado::OtroEquipo:
        // Nothing here can tell whether a run on another machine still lives; the database's lock
        // can: that run, if alive and on the same database, refuses this one there.
        m_e.registra(QStringLiteral("El archivo %1 lo dejó otra corrida%2; desde este equipo no se puede saber si "
                                    "sigue. %3 queda apartada por el candado de la base de datos del host. Si en ese "
                                    "equipo ya no corre LealtadQuirolan, borre ese archivo.")
                         .arg(m_candado.ruta(), m_candado.quienLoTiene(), nombre));
        return 0;
    case CandadoDeCorrida::Resultado::Enlace:
        rechaza(QStringLiteral("No se inició %1: el candado de corrida %2 es un enlace simbólico, y LealtadQuirolan "
                               "nunca sigue un enlace para su candado. Borre el enlace; el programa crea el archivo "
                               "cuando lo necesita.")
                    .arg(nombre, m_candado.ruta()),
                avisaALaPersona);
        return 1;
    case CandadoDeCorrida::Resultado::Ocupado:
        break;
    }
    rechaza(QStringLiteral("No se inició %1: otra corrida de LealtadQuirolan ya ejecuta un trabajo en esta "
                           "instalación%2, según el candado %3. Vuelva a intentarlo cuando termine; si esa corrida ya "
                           "no existe, borre ese archivo.")
                .arg(nombre, m_candado.quienLoTiene(), m_candado.ruta()),
            avisaALaPersona);
    return kEstadoOcupado;
}

int modComun::apartaCorrida(const QString& nombre) {
    // Only unattended runs set the whole run aside; nobody is there to read a message box.
    const int estado = tomaCandado(nombre, false);
    if (estado == 0)
        m_corridaApartada = true;
    m_terminados.clear();
    return estado;
}

int modComun::estadoDelRechazo(const QStringList& pendientes) {
    if (m_terminados.isEmpty())
        return kEstadoOcupado;
    m_e.registraFalla(
        QStringLiteral("La corrida automática no terminó: otra corrida tomó la base de datos del host entre "
                       "dos trabajos. Se hizo: %1. No se hizo: %2; lo hará la siguiente corrida.")
            .arg(m_terminados.join(QStringLiteral(", ")), pendientes.join(QStringLiteral(", "))));
    return 1;
}

void modComun::sueltaCorrida() {
    m_corridaApartada = false;
    m_candado.suelta();
}

bool modComun::corre(const QString& nombre, const std::function<void()>& corredor) {
    const int estado = tomaCandado(nombre, !m_e.bAutomatico);
    if (estado == kEstadoOcupado)
        return false;
    if (estado != 0)
        throw hostlib::Error(
            QStringLiteral("El candado de corrida %1 es un enlace simbólico; bórrelo.").arg(m_candado.ruta()));
    // Released on every way out, an error included, unless the whole run keeps it.
    struct Suelta {
        modComun& c;
        ~Suelta() {
            if (!c.m_corridaApartada)
                c.m_candado.suelta();
        }
    } suelta{*this};

    // What the record of runs keeps of this job: the counts it handed over, the rows it
    // left waiting, and the first line that says why it did not end.
    TrabajoDeCorrida anotado;
    anotado.nombre = nombre;
    for (const LineaDeComandos::Interruptor& i : LineaDeComandos::interruptores(QStringLiteral("/c /v /p")))
        if (i.caption == nombre)
            anotado.interruptor = i.clave;
    const qint64 omitidasAntes = m_e.iFilasOmitidas;
    const qint64 descartadasAntes = m_e.iFilasDescartadas;
    const QString fallaAntes = std::exchange(m_e.cPrimeraFalla, QString());
    m_e.cuentasDelTrabajo = {};
    const auto anota = [&](const QString& resultado) {
        anotado.resultado = resultado;
        anotado.leidos = m_e.cuentasDelTrabajo.leidos;
        anotado.guardados = m_e.cuentasDelTrabajo.guardados;
        anotado.existentes = m_e.cuentasDelTrabajo.existentes;
        anotado.descartados = m_e.iFilasDescartadas - descartadasAntes;
        anotado.omitidos = m_e.iFilasOmitidas - omitidasAntes - anotado.descartados;
        anotado.motivo = m_e.cPrimeraFalla;
        if (!fallaAntes.isEmpty())
            m_e.cPrimeraFalla = fallaAntes;
        m_corrida.trabajos << anotado;
    };

    const bool fallabaAntes = m_e.bFallaConexion;
    m_e.bFallaConexion = false;
    m_e.registra(QStringLiteral("Inicia: %1").arg(nombre));
    try {
        corredor();
    } catch (const hostlib::Ocupado& ocupado) {
        // Raised when the job's connection to the host could not take the database's lock, before
        // the job did anything.
        rechaza(QStringLiteral("No se hizo %1: %2. Vuelva a intentarlo cuando termine.").arg(nombre, ocupado.mensaje()),
                !m_e.bAutomatico);
        m_e.bFallaConexion = fallabaAntes;
        anota(QStringLiteral("rechazado"));
        return false;
    } catch (const hostlib::Error& error) {
        m_e.registraFalla(
            QStringLiteral("Error en %1: %2").arg(nombre, PantallaSinVentana::enUnaLinea(error.mensaje())));
        anota(QStringLiteral("error"));
        throw;
    } catch (const std::exception& error) {
        m_e.registraFalla(QStringLiteral("Error en %1: %2")
                              .arg(nombre, PantallaSinVentana::enUnaLinea(QString::fromUtf8(error.what()))));
        anota(QStringLiteral("error"));
        throw;
    }
    m_e.registra(m_e.bFallaConexion ? QStringLiteral("Termina: %1 (sin conexión a una base de datos)").arg(nombre)
                                    : QStringLiteral("Termina: %1").arg(nombre));
    anota(m_e.bFallaConexion ? QStringLiteral("sin conexión") : QStringLiteral("terminado"));
    m_terminados << nombre;
    m_e.bFallaConexion = m_e.bFallaConexion || fallabaAntes;
    return true;
}

void modComun::registraInicio(const QString& modo, const QString& lineaDeComandos) {
    m_duracion.start();
    m_lineaDeComandos = lineaDeComandos;
    m_corrida.version = LineaDeComandos::version();
    m_corrida.inicio = QDateTime::currentDateTimeUtc();
    m_corrida.modo = modo;
    m_corrida.interruptores = LineaDeComandos::resumen(lineaDeComandos);
    m_e.registra(QStringLiteral("Inicio de %1 (%2), interruptores: %3")
                     .arg(LineaDeComandos::version(), modo, LineaDeComandos::resumen(lineaDeComandos)));
}

void modComun::registraFin(int codigo) {
    m_e.registra(QStringLiteral("Fin de la corrida, estado de salida %1, duración %2 s, bases: %3")
                     .arg(codigo)
                     .arg(m_duracion.isValid() ? m_duracion.elapsed() / 1000.0 : 0.0, 0, 'f', 1)
                     .arg(m_bases.isEmpty() ? QStringLiteral("sin leer") : m_bases));
}

QString modComun::rutaDelRegistro() const {
    return QDir(m_e.carpeta).filePath(RegistroDeCorridas::kNombre);
}

int modComun::terminaCorrida(int codigo) {
    registraFin(codigo);
    const int estado = m_bitacora.falla().isEmpty() || (codigo != 0 && codigo != kEstadoConOmisiones) ? codigo : 1;
    if (hostlib::Simulacion::activa())
        return estado;
    m_corrida.fin = QDateTime::currentDateTimeUtc();
    m_corrida.estado = estado;
    m_corrida.filasEnEspera = m_e.iFilasOmitidas - m_e.iFilasDescartadas;
    m_corrida.motivo = m_e.cPrimeraFalla;
    // Failures that no job's line told: the host installation refused, the log not kept.
    if (m_corrida.motivo.isEmpty() && estado == 1) {
        if (!m_e.cMotivoRutaMC.isEmpty())
            m_corrida.motivo = m_e.cMotivoRutaMC;
        else if (!m_bitacora.falla().isEmpty())
            m_corrida.motivo =
                QStringLiteral("No se pudo escribir la bitácora %1: %2").arg(m_bitacora.ruta(), m_bitacora.falla());
    }
    // The jobs asked for that never started, so that the record names them too.
    for (const LineaDeComandos::Interruptor& i : LineaDeComandos::interruptores(m_lineaDeComandos)) {
        const bool anotado = std::any_of(m_corrida.trabajos.cbegin(), m_corrida.trabajos.cend(),
                                         [&i](const TrabajoDeCorrida& t) { return t.interruptor == i.clave; });
        if (anotado)
            continue;
        TrabajoDeCorrida pendiente;
        pendiente.interruptor = i.clave;
        pendiente.nombre = i.caption;
        pendiente.resultado = QStringLiteral("no se hizo");
        m_corrida.trabajos << pendiente;
    }
    QString error;
    if (!RegistroDeCorridas(rutaDelRegistro()).agrega(m_corrida, &error))
        m_e.registra(
            QStringLiteral("No se pudo escribir el registro de corridas %1: %2").arg(rutaDelRegistro(), error));
    return estado;
}
