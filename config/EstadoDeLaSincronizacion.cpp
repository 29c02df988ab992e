/*
 * Judges from the record of runs how well the routine jobs /c, /v and /p keep up, and gives the
 * verdict as a level, a one-line summary and reasons. evalua does all the judging from an already
 * read record, the thresholds and the current time; deLaCarpeta finds the record and the
 * thresholds in a data folder and hands them to it. texto and aJson then render the same result
 * for people and for monitoring tools.
 */
#include "EstadoDeLaSincronizacion.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace {

// The order here is the order in which jobs appear in trabajos.
const QStringList kRutinarios = {QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")};

QString local(const QDateTime& t) {
    return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

// The routine jobs a run asked for or ran (the window's buttons for them count).
QStringList rutinariosDe(const CorridaDelRegistro& c) {
    QStringList claves;
    for (const QString& clave : kRutinarios) {
        // A switch counts if it is one of the run's space-separated switches or if any job of the
        // run ran under it.
        bool esta = c.interruptores.split(u' ').contains(clave);
        for (const TrabajoDeCorrida& t : c.trabajos)
            esta = esta || t.interruptor == clave;
        if (esta)
            claves << clave;
    }
    return claves;
}

const TrabajoDeCorrida* trabajoDe(const CorridaDelRegistro& c, const QString& clave) {
    for (const TrabajoDeCorrida& t : c.trabajos)
        if (t.interruptor == clave)
            return &t;
    return nullptr;
}

// A failure: the run ended with an error, or (in the window, whose status stays 0 after a job
// whose database did not open) one of its routine jobs did not end.
bool fallida(const CorridaDelRegistro& c) {
    // An unfinished run counts as failed unless it was refused as busy.
    if (!c.completa())
        return !c.ocupada();
    // A finished run fails through any job with a switch whose result is "error" or "sin
    // conexión"; jobs without a switch never count.
    for (const TrabajoDeCorrida& t : c.trabajos)
        if (!t.interruptor.isEmpty() &&
            (t.resultado == QStringLiteral("error") || t.resultado == QStringLiteral("sin conexión")))
            return true;
    return false;
}

QString filas(qint64 n) {
    return n == 1 ? QStringLiteral("1 fila espera") : QStringLiteral("%1 filas esperan").arg(n);
}

} // namespace

QString EstadoDeLaSincronizacion::hace(qint64 segundos) {
    // Negative ages count as 0. Example: 3599 s gives "hace 59 min", 47 h gives "hace 47 h", 50 h
    // (180000 s) gives "hace 2 días".
    segundos = std::max<qint64>(segundos, 0);
    if (segundos < 3600)
        return QStringLiteral("hace %1 min").arg(segundos / 60);
    if (segundos < 48 * 3600)
        return QStringLiteral("hace %1 h").arg(segundos / 3600);
    return QStringLiteral("hace %1 días").arg(segundos / 86400);
}

QString EstadoDeLaSincronizacion::nombre(Nivel n) {
    switch (n) {
    case Nivel::Bien:
        return QStringLiteral("BIEN");
    case Nivel::Aviso:
        return QStringLiteral("AVISO");
    case Nivel::Critico:
        return QStringLiteral("CRÍTICO");
    case Nivel::Desconocido:
        break;
    }
    return QStringLiteral("DESCONOCIDO");
}

QString EstadoDeLaSincronizacion::nombreParaHerramientas(Nivel n) {
    switch (n) {
    case Nivel::Bien:
        return QStringLiteral("OK");
    case Nivel::Aviso:
        return QStringLiteral("WARNING");
    case Nivel::Critico:
        return QStringLiteral("CRITICAL");
    case Nivel::Desconocido:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

EstadoDeLaSincronizacion EstadoDeLaSincronizacion::evalua(const RegistroDeCorridas::Lectura& lectura,
                                                          const UmbralesDeEstado& u, const QDateTime& ahora) {
    EstadoDeLaSincronizacion e;
    e.ilegibles = lectura.ilegibles;
    // Returns the state with level Desconocido, the given summary and only the observations as
    // reasons, keeping the count of unreadable lines.
    const auto desconocido = [&e, &u](const QString& por) {
        e.nivel = Nivel::Desconocido;
        e.resumen = por;
        e.razones = u.observaciones;
        return e;
    };
    if (!lectura.error.isEmpty())
        return desconocido(QStringLiteral("No se puede leer el registro de corridas: %1").arg(lectura.error));
    // An empty record with unreadable lines says how many; one without any means no run has ended
    // yet.
    if (lectura.corridas.isEmpty())
        return desconocido(lectura.ilegibles > 0
                               ? QStringLiteral("El registro de corridas no tiene ninguna línea legible (%1 no se "
                                                "pudieron leer)")
                                     .arg(lectura.ilegibles)
                               : QStringLiteral("No hay registro de corridas todavía: el programa no ha terminado "
                                                "ninguna corrida"));
    const QList<CorridaDelRegistro>& corridas = lectura.corridas;

    // Each routine job: its last run to the end, and the rows it left waiting.
    for (const QString& clave : kRutinarios) {
        DeTrabajo d;
        d.interruptor = clave;
        bool pedido = false;
        // Newest run first; runs that did not ask for this job are skipped without ending the
        // search.
        for (auto c = corridas.crbegin(); c != corridas.crend(); ++c) {
            if (!rutinariosDe(*c).contains(clave))
                continue;
            pedido = true;
            const TrabajoDeCorrida* t = trabajoDe(*c, clave);
            // The name comes from the newest run whose job carried one; the switch stands in when
            // none did.
            if (t && d.nombre.isEmpty() && !t->nombre.isEmpty())
                d.nombre = t->nombre;
            // Runs where the job is missing or did not end are passed over without breaking the
            // chain.
            if (!t || !t->termino())
                continue;
            // The newest finished run gives the last complete time and the rows still waiting;
            // older finished runs move filasDesde back only while each also left rows out.
            // Example: left 3, then 5, then 0: filas is 3 and filasDesde is the start of the run
            // that left 5.
            if (!d.ultimaCompleta.isValid()) {
                d.ultimaCompleta = c->fin;
                d.filas = t->omitidos;
            } else if (t->omitidos == 0) {
                break;
            }
            if (d.filas == 0)
                break;
            d.filasDesde = c->inicio;
        }
        // A job that no run in the record ever asked for is not reported.
        if (!pedido)
            continue;
        if (d.nombre.isEmpty())
            d.nombre = clave;
        // Age runs from the end of the last complete run or, with none, from the start of the
        // oldest run in the record.
        d.segundos = (d.ultimaCompleta.isValid() ? d.ultimaCompleta : corridas.first().inicio).secsTo(ahora);
        e.filasEnEspera += d.filas;
        if (d.filas > 0 && (!e.filasDesde.isValid() || d.filasDesde < e.filasDesde))
            e.filasDesde = d.filasDesde;
        e.trabajos << d;
    }

    // Back from the latest run: the failed ones up to the last that did its work. A run refused
    // because another was running did no harm, and one that touched no routine job tells nothing.
    for (auto c = corridas.crbegin(); c != corridas.crend(); ++c) {
        // Busy refusals are counted but do not end the streak; the first run that did its work
        // does.
        if (rutinariosDe(*c).isEmpty())
            continue;
        if (c->ocupada()) {
            ++e.ocupadas;
            continue;
        }
        if (!fallida(*c))
            break;
        // The run's own reason wins; otherwise the first job reason that is not empty.
        QString motivo = c->motivo;
        for (const TrabajoDeCorrida& t : c->trabajos)
            if (motivo.isEmpty())
                motivo = t.motivo;
        // Prepending keeps fallas oldest first, which the listing of the latest ten relies on.
        e.fallas.prepend({c->fin, c->estado, c->interruptores, motivo});
    }

    // The level: the worst of age, failures in a row and rows waiting.
    qint64 masViejo = 0;
    QStringList atrasados, nunca;
    for (const DeTrabajo& d : std::as_const(e.trabajos)) {
        masViejo = std::max(masViejo, d.segundos);
        // Jobs past the warning age are named as late when they once completed, as never complete
        // otherwise.
        if (d.segundos > u.diasAviso * 86400)
            (d.ultimaCompleta.isValid() ? atrasados : nunca) << d.nombre;
    }
    // sube keeps the greater of the current level and n in the enum's order, so no later check
    // lowers an earlier one.
    const auto sube = [&e](Nivel n) { e.nivel = std::max(e.nivel, n); };
    e.nivel = Nivel::Bien;
    if (masViejo > u.diasCritico * 86400)
        sube(Nivel::Critico);
    else if (masViejo > u.diasAviso * 86400)
        sube(Nivel::Aviso);
    const int seguidas = static_cast<int>(e.fallas.size());
    // Example with fallasAviso 1 and fallasCritico 3: two failures in a row give Aviso, three give
    // Critico.
    if (seguidas >= u.fallasCritico)
        sube(Nivel::Critico);
    else if (seguidas >= u.fallasAviso)
        sube(Nivel::Aviso);
    // A filasAviso of 0 or less switches this check off; waiting rows raise the level to Aviso at
    // most.
    if (u.filasAviso > 0 && e.filasEnEspera >= u.filasAviso)
        sube(Nivel::Aviso);

    // The one line.
    QStringList partes;
    if (!nunca.isEmpty())
        partes << QStringLiteral("Ninguna corrida completa de %1 desde el %2")
                      .arg(nunca.join(QStringLiteral(", ")), local(corridas.first().inicio));
    if (!atrasados.isEmpty())
        partes << (atrasados.size() == e.trabajos.size()
                       ? QStringLiteral("Última sincronización completa %1").arg(hace(masViejo))
                       : QStringLiteral("%1: última corrida completa %2")
                             .arg(atrasados.join(QStringLiteral(", ")), hace(masViejo)));
    if (seguidas >= u.fallasAviso)
        partes << (seguidas == 1 ? QStringLiteral("la última corrida falló")
                                 : QStringLiteral("%1 corridas fallidas seguidas").arg(seguidas));
    if (e.filasEnEspera > 0)
        partes << filas(e.filasEnEspera);
    // With nothing to report, the summary still says something: no routine job in the record, jobs
    // never complete, or the last complete synchronisation's age.
    if (partes.isEmpty()) {
        QStringList sinCompleta;
        for (const DeTrabajo& d : std::as_const(e.trabajos))
            if (!d.ultimaCompleta.isValid())
                sinCompleta << d.nombre;
        if (e.trabajos.isEmpty())
            partes << QStringLiteral("Ninguna corrida de /c, /v ni /p en el registro");
        else if (!sinCompleta.isEmpty())
            partes
                << QStringLiteral("Ninguna corrida completa de %1 todavía").arg(sinCompleta.join(QStringLiteral(", ")));
        else
            partes << QStringLiteral("Última sincronización completa %1").arg(hace(masViejo));
    }
    e.resumen = partes.join(QStringLiteral("; "));

    // The reasons, one line each.
    for (const DeTrabajo& d : std::as_const(e.trabajos)) {
        QString linea = d.ultimaCompleta.isValid()
                            ? QStringLiteral("%1 (%2): última corrida completa el %3 (%4)")
                                  .arg(d.nombre, d.interruptor, local(d.ultimaCompleta), hace(d.segundos))
                            : QStringLiteral("%1 (%2): ninguna corrida completa desde el principio del registro, el %3")
                                  .arg(d.nombre, d.interruptor, local(corridas.first().inicio));
        if (d.filas > 0)
            linea += QStringLiteral("; %1 desde la corrida del %2").arg(filas(d.filas), local(d.filasDesde));
        e.razones << linea;
    }
    if (e.fallas.isEmpty())
        e.razones << QStringLiteral("Ninguna corrida fallida desde la última completa");
    else
        e.razones << QStringLiteral("Corridas fallidas desde la última completa: %1").arg(e.fallas.size());
    // The latest ones: a machine left off for months need not list them all.
    constexpr qsizetype kFallasListadas = 10;
    // Only the newest ten failures are listed: with 13, i starts at 3.
    for (qsizetype i = std::max<qsizetype>(0, e.fallas.size() - kFallasListadas); i < e.fallas.size(); ++i) {
        const Falla& f = e.fallas.at(i);
        e.razones << QStringLiteral("  %1 (%2), estado %3: %4")
                         .arg(local(f.fin), f.interruptores)
                         .arg(f.estado)
                         .arg(f.motivo.isEmpty() ? QStringLiteral("la bitácora dice por qué") : f.motivo);
    }
    if (e.ocupadas > 0)
        e.razones << QStringLiteral("Corridas que no se hicieron porque otra trabajaba: %1").arg(e.ocupadas);
    if (e.filasEnEspera == 0)
        e.razones << QStringLiteral("Ninguna fila en espera");
    else
        e.razones << QStringLiteral("Filas en espera: %1, desde la corrida del %2; la bitácora nombra cada una "
                                    "(\"fila omitida de ...\")")
                         .arg(e.filasEnEspera)
                         .arg(local(e.filasDesde));
    if (e.ilegibles == 1)
        e.razones << QStringLiteral("1 línea del registro no se pudo leer y se pasó por alto");
    else if (e.ilegibles > 1)
        e.razones
            << QStringLiteral("%1 líneas del registro no se pudieron leer y se pasaron por alto").arg(e.ilegibles);
    e.razones << u.observaciones;
    return e;
}

EstadoDeLaSincronizacion EstadoDeLaSincronizacion::deLaCarpeta(const QString& carpeta, const QDateTime& ahora) {
    const QDir dir(carpeta);
    // Thresholds come from LealtadQuirolan.ini in the given folder, read through a settings object
    // of its own.
    const UmbralesDeEstado u =
        UmbralesDeEstado::lee(ArchivoDeAjustes(dir.filePath(QStringLiteral("LealtadQuirolan.ini"))));
    RegistroDeCorridas::Lectura lectura;
    // A missing folder becomes a read error, so the verdict is Desconocido with that message.
    if (!QFileInfo(carpeta).isDir())
        lectura.error = QStringLiteral("no existe la carpeta de datos %1 (indíquela con --carpeta)").arg(carpeta);
    else
        lectura = RegistroDeCorridas(dir.filePath(RegistroDeCorridas::kNombre)).lee();
    EstadoDeLaSincronizacion e = evalua(lectura, u, ahora);
    // When the record was readable but held nothing usable, the reasons start with its path so the
    // reader knows which file to look at.
    if (e.nivel == Nivel::Desconocido && lectura.error.isEmpty())
        e.razones.prepend(QStringLiteral("Registro de corridas: %1").arg(dir.filePath(RegistroDeCorridas::kNombre)));
    return e;
}

QString EstadoDeLaSincronizacion::texto() const {
    // The level's name, a colon and the summary on the first line, then one reason per line.
    QString t = nombre(nivel) + QStringLiteral(": ") + resumen + u'\n';
    for (const QString& r : razones)
        t += r + u'\n';
    return t;
}

QJsonObject EstadoDeLaSincronizacion::aJson() const {
    const auto fecha = [](const QDateTime& t) {
        // Dates go out in UTC ISO form, or as null when unset, as for a job never complete.
        return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null);
    };
    QJsonArray lista;
    for (const DeTrabajo& d : trabajos)
        lista.append(QJsonObject{{QStringLiteral("interruptor"), d.interruptor},
                                 {QStringLiteral("nombre"), d.nombre},
                                 {QStringLiteral("ultima_completa"), fecha(d.ultimaCompleta)},
                                 {QStringLiteral("segundos_desde"), d.segundos},
                                 {QStringLiteral("filas_en_espera"), d.filas},
                                 {QStringLiteral("filas_desde"), fecha(d.filasDesde)}});
    QJsonArray fallidas;
    for (const Falla& f : fallas)
        fallidas.append(QJsonObject{{QStringLiteral("fin"), fecha(f.fin)},
                                    {QStringLiteral("estado"), f.estado},
                                    {QStringLiteral("interruptores"), f.interruptores},
                                    {QStringLiteral("motivo"), f.motivo}});
    // The level uses the tool names (OK, WARNING, CRITICAL, UNKNOWN) rather than the Spanish ones.
    return QJsonObject{{QStringLiteral("nivel"), nombreParaHerramientas(nivel)},
                       {QStringLiteral("codigo"), codigo()},
                       {QStringLiteral("resumen"), resumen},
                       {QStringLiteral("razones"), QJsonArray::fromStringList(razones)},
                       {QStringLiteral("trabajos"), lista},
                       {QStringLiteral("fallas"), fallidas},
                       {QStringLiteral("ocupadas"), ocupadas},
                       {QStringLiteral("filas_en_espera"), filasEnEspera},
                       {QStringLiteral("filas_desde"), fecha(filasDesde)},
                       {QStringLiteral("lineas_ilegibles"), ilegibles}};
}
