/*
 * Turns one run of the program into a JSON object and back, and keeps the runs in a JSON-lines
 * file. agrega writes a run as one compact line through ArchivoSeguro::agregaLinea. lee reads the
 * rotated ".1" file first and then the current one, so the runs come out oldest first. It counts
 * the lines it cannot use instead of failing on them. Times are stored as ISO text in UTC.
 */
#include "RegistroDeCorridas.h"

#include <ArchivoSeguro.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString aTexto(const QDateTime& t) {
    // An invalid time is written as the empty string, which deTexto reads back as an invalid
    // QDateTime.
    return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QString();
}

QDateTime deTexto(const QJsonValue& v) {
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    // A missing, non-string or unparsable value gives an invalid time.
    return t.isValid() ? t.toUTC() : QDateTime();
}

QJsonObject aJson(const CorridaDelRegistro::Base& b) {
    return {{QStringLiteral("base"), b.base}, {QStringLiteral("servidor"), b.servidor}};
}

CorridaDelRegistro::Base deJson(const QJsonValue& v) {
    const QJsonObject o = v.toObject();
    // Missing keys, or a value that is not an object, give empty strings.
    return {o.value(QStringLiteral("base")).toString(), o.value(QStringLiteral("servidor")).toString()};
}

} // namespace

QJsonObject CorridaDelRegistro::aJson() const {
    QJsonArray lista;
    for (const TrabajoDeCorrida& t : trabajos) {
        QJsonObject o{{QStringLiteral("interruptor"), t.interruptor}, {QStringLiteral("nombre"), t.nombre},
                      {QStringLiteral("resultado"), t.resultado},     {QStringLiteral("leidos"), t.leidos},
                      {QStringLiteral("guardados"), t.guardados},     {QStringLiteral("existentes"), t.existentes},
                      {QStringLiteral("omitidos"), t.omitidos},       {QStringLiteral("descartados"), t.descartados}};
        // motivo is left out when it is empty. deJson reads a missing key back as empty, so the
        // round trip is the same.
        if (!t.motivo.isEmpty())
            o.insert(QStringLiteral("motivo"), t.motivo);
        lista.append(o);
    }
    // ::aJson names the file-scope helper, because the unqualified name would find this member
    // function instead.
    QJsonObject o{{QStringLiteral("version"), version},
                  {QStringLiteral("inicio"), aTexto(inicio)},
                  {QStringLiteral("fin"), aTexto(fin)},
                  {QStringLiteral("modo"), modo},
                  {QStringLiteral("interruptores"), interruptores},
                  {QStringLiteral("estado"), estado},
                  {QStringLiteral("filas_en_espera"), filasEnEspera},
                  {QStringLiteral("bases"),
                   QJsonObject{{QStringLiteral("local"), ::aJson(local)}, {QStringLiteral("remota"), ::aJson(remota)}}},
                  {QStringLiteral("trabajos"), lista}};
    if (!motivo.isEmpty())
        o.insert(QStringLiteral("motivo"), motivo);
    return o;
}

std::optional<CorridaDelRegistro> CorridaDelRegistro::deJson(const QJsonObject& o) {
    CorridaDelRegistro c;
    c.inicio = deTexto(o.value(QStringLiteral("inicio")));
    c.fin = deTexto(o.value(QStringLiteral("fin")));
    const QJsonValue estado = o.value(QStringLiteral("estado"));
    // Without its end and status a line tells nothing about how the run went.
    if (!c.fin.isValid() || !estado.isDouble())
        return std::nullopt;
    // A line without a start takes its end as its start, so the run's duration reads as zero.
    if (!c.inicio.isValid())
        c.inicio = c.fin;
    c.estado = estado.toInt();
    c.version = o.value(QStringLiteral("version")).toString();
    c.modo = o.value(QStringLiteral("modo")).toString();
    c.interruptores = o.value(QStringLiteral("interruptores")).toString();
    // toInteger gives 0 for a missing or non-numeric value, as it does for every count below.
    c.filasEnEspera = o.value(QStringLiteral("filas_en_espera")).toInteger();
    c.motivo = o.value(QStringLiteral("motivo")).toString();
    const QJsonObject bases = o.value(QStringLiteral("bases")).toObject();
    c.local = ::deJson(bases.value(QStringLiteral("local")));
    c.remota = ::deJson(bases.value(QStringLiteral("remota")));
    // A missing or non-array "trabajos" gives an empty list. An entry that is not an object
    // becomes a job with empty fields and zero counts.
    for (const QJsonValue& v : o.value(QStringLiteral("trabajos")).toArray()) {
        const QJsonObject t = v.toObject();
        TrabajoDeCorrida trabajo;
        trabajo.interruptor = t.value(QStringLiteral("interruptor")).toString();
        trabajo.nombre = t.value(QStringLiteral("nombre")).toString();
        trabajo.resultado = t.value(QStringLiteral("resultado")).toString();
        trabajo.leidos = t.value(QStringLiteral("leidos")).toInteger();
        trabajo.guardados = t.value(QStringLiteral("guardados")).toInteger();
        trabajo.existentes = t.value(QStringLiteral("existentes")).toInteger();
        trabajo.omitidos = t.value(QStringLiteral("omitidos")).toInteger();
        trabajo.descartados = t.value(QStringLiteral("descartados")).toInteger();
        trabajo.motivo = t.value(QStringLiteral("motivo")).toString();
        c.trabajos.append(trabajo);
    }
    return c;
}

// This only supplies the line without its '\n'. agregaLinea adds the line break, creates the file
// owner-only and refuses a link.
bool RegistroDeCorridas::agrega(const CorridaDelRegistro& corrida, QString* error) const {
    // Compact JSON never holds a raw line break: one run, one line.
    return hostlib::ArchivoSeguro::agregaLinea(m_ruta, QJsonDocument(corrida.aJson()).toJson(QJsonDocument::Compact),
                                               error);
}

RegistroDeCorridas::Lectura RegistroDeCorridas::lee() const {
    Lectura l;
#ifndef Q_OS_WIN
    // Otherwise a folder this account may not enter would look like one where nothing ran yet.
    // (Windows has no search permission, and calls no folder executable.)
    const QFileInfo carpeta(QFileInfo(m_ruta).absolutePath());
    if (carpeta.isDir() && !carpeta.isExecutable()) {
        l.error = QStringLiteral("esta cuenta no puede entrar a la carpeta %1; consúltelo con la cuenta que corre el "
                                 "programa")
                      .arg(carpeta.filePath());
        return l;
    }
#endif
    // The rotated file is read first because it holds the older runs. A missing file is skipped,
    // so when neither exists the result has existe false and no error.
    for (const QString& ruta : {m_ruta + QStringLiteral(".1"), m_ruta}) {
        if (!QFileInfo::exists(ruta))
            continue;
        l.existe = true;
        QFile archivo(ruta);
        // A file that exists but cannot be opened stops the reading. Any runs already read from
        // ".1" are returned together with the error.
        if (!archivo.open(QIODevice::ReadOnly)) {
            l.error = QStringLiteral("%1: %2").arg(ruta, archivo.errorString());
            return l;
        }
        const QByteArray todo = archivo.readAll();
        const QList<QByteArray> lineas = todo.split('\n');
        // The last piece is what follows the last '\n': empty, or a line still being written or cut
        // short by a kill. Either way it is no run's whole line.
        for (qsizetype i = 0; i + 1 < lineas.size(); ++i) {
            // trimmed also removes a '\r' left by a CRLF line ending.
            const QByteArray linea = lineas.at(i).trimmed();
            if (linea.isEmpty())
                continue;
            QJsonParseError falla{};
            const QJsonDocument doc = QJsonDocument::fromJson(linea, &falla);
            // A line that parses but is not an object, or that lacks a valid end or a numeric
            // status, is counted in ilegibles and is not an error.
            const std::optional<CorridaDelRegistro> c = falla.error == QJsonParseError::NoError && doc.isObject()
                                                            ? CorridaDelRegistro::deJson(doc.object())
                                                            : std::nullopt;
            if (c)
                l.corridas.append(*c);
            else
                ++l.ilegibles;
        }
    }
    return l;
}
