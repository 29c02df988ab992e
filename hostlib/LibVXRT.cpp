#include "LibVXRT.h"

// The packaged library only instantiates its own typedefs; ours needs a Unicode-aware
// comparison, so the templates are instantiated here, without any character conversion
// (everything is handed to it as UTF-8).
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include "ArchivoSeguro.h"
#include "Simulacion.h"
#include "Windows1252.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace hostlib {

namespace {

// Windows compares section and key names without regard to case, accented letters included,
// so "CONEXIÓN REMOTA" finds "Conexión remota".
struct SinMayusculas {
    bool operator()(const char* a, const char* b) const {
        return QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) < 0;
    }
};

using Ini = CSimpleIniTempl<char, SinMayusculas, SI_ConvertA<char>>;

// Empty (and *cabe false) when a character has no Windows-1252 byte.
QByteArray aWindows1252(const QString& texto, bool* cabe) {
    QByteArray bytes;
    bytes.reserve(texto.size());
    *cabe = true;
    for (const QChar c : texto) {
        const std::optional<char> b = Windows1252::byte(c.unicode());
        if (!b) {
            *cabe = false;
            return {};
        }
        bytes.append(*b);
    }
    return bytes;
}

bool esAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<QString> comoUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString texto = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return texto;
}

// One line of the file: its bytes as they are, its end ("\r\n", "\n" or none), and its text.
struct Linea {
    QByteArray bytes;
    QByteArray fin;
    QString texto;
};

// The file as lines, and what an edit must keep of its form.
struct Contenido {
    bool existe = false;
    QString problema; // why it cannot be read or understood; empty when it can
    bool bom = false;
    QList<Linea> lineas;
    bool utf8 = true; // the encoding of the lines an edit writes
    QByteArray fin = "\n";

    // The file's bytes, as they were read or as an edit left them.
    QByteArray comoBytes() const {
        QByteArray r = bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const Linea& l : lineas)
            r += l.bytes + l.fin;
        return r;
    }
    // The whole text as UTF-8, for the reader.
    QByteArray comoUtf8() const {
        QByteArray r;
        for (const Linea& l : lineas)
            r += l.texto.toUtf8() + '\n';
        return r;
    }
};

Contenido lee(const QString& ruta) {
    Contenido c;
    QFile archivo(ruta);
    if (!archivo.exists())
        return c;
    c.existe = true;
    if (!archivo.open(QIODevice::ReadOnly)) {
        c.problema = QStringLiteral("no se puede leer: %1").arg(archivo.errorString());
        return c;
    }
    QByteArray bytes = archivo.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        c.bom = true;
        bytes.remove(0, 3);
    }
    // Windows also keeps settings files in UTF-16; read as bytes it would be nonsense, and written
    // back, lost.
    if (bytes.contains('\0') || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        c.problema = QStringLiteral("no es un archivo de texto en UTF-8 ni en Windows-1252 (¿está guardado como "
                                    "UTF-16?)");
        return c;
    }
    bool hayUtf8 = false;
    bool hayWindows1252 = false;
    bool primerFin = true;
    for (QByteArray& cruda : bytes.split('\n')) {
        Linea l;
        l.bytes = std::move(cruda);
        l.fin = "\n";
        if (l.bytes.endsWith('\r')) {
            l.bytes.chop(1);
            l.fin = "\r\n";
        }
        if (primerFin) {
            c.fin = l.fin;
            primerFin = false;
        }
        // Decided line by line: one line typed in another editor must not change how the rest reads.
        if (const auto texto = comoUtf8(l.bytes)) {
            l.texto = *texto;
            hayUtf8 = hayUtf8 || !esAscii(l.bytes);
        } else {
            l.texto = Windows1252::aTexto(l.bytes);
            hayWindows1252 = true;
        }
        c.lineas.append(std::move(l));
    }
    // split leaves what follows the last line end as a last, empty line without an end of its own.
    if (!c.lineas.isEmpty()) {
        c.lineas.last().fin.clear();
        if (c.lineas.last().bytes.isEmpty() && c.lineas.size() > 1)
            c.lineas.removeLast();
        else if (c.lineas.last().bytes.isEmpty())
            c.lineas.clear();
    }
    c.utf8 = c.bom || hayUtf8 || !hayWindows1252;
    return c;
}

bool carga(Ini& ini, const Contenido& c) {
    ini.SetUnicode(true);
    ini.SetSpaces(false); // "key=value", as Windows writes it
    // With duplicated keys Windows reads the first one; SimpleIni keeps the first only in this mode.
    ini.SetMultiKey(true);
    // Windows takes one pair of double quotes off a value: the only way to keep its outer blanks.
    ini.SetQuotes(true);
    const QByteArray utf8 = c.comoUtf8();
    return ini.LoadData(utf8.constData(), size_t(utf8.size())) >= 0;
}

// A name or value that would change the file's structure (a line break could smuggle in another
// key, a "]" ends the section, an "=" ends the key) cannot be written.
bool escribible(const QString& seccion, const QString& clave, const QString& valor) {
    auto tieneSalto = [](const QString& t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')) || t.contains(QChar(0));
    };
    if (tieneSalto(seccion) || tieneSalto(clave) || tieneSalto(valor))
        return false;
    if (seccion.contains(QLatin1Char(']')) || clave.isEmpty() || clave.contains(QLatin1Char('=')))
        return false;
    return !(clave.startsWith(QLatin1Char('[')) || clave.startsWith(QLatin1Char(';')) ||
             clave.startsWith(QLatin1Char('#')));
}

bool esBlanco(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Quoted when the reader would otherwise lose something: outer blanks, or a pair of outer quotes
// of its own.
QString comoSeGuarda(const QString& valor) {
    if (valor.isEmpty())
        return valor;
    const bool blancos = esBlanco(valor.front()) || esBlanco(valor.back());
    const bool comillas =
        valor.size() >= 2 && valor.front() == QLatin1Char('"') && valor.back() == QLatin1Char('"');
    return blancos || comillas ? QLatin1Char('"') + valor + QLatin1Char('"') : valor;
}

bool mismoNombre(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The section a line opens, or nothing when it opens none.
std::optional<QString> seccionDe(const QString& texto) {
    const QString t = texto.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype cierre = t.indexOf(QLatin1Char(']'));
    if (cierre < 0)
        return std::nullopt;
    return t.mid(1, cierre - 1).trimmed();
}

// Where the key's name ends (its "="), or -1 when the line sets no key.
qsizetype igualDe(const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')) ||
        t.startsWith(QLatin1Char('[')))
        return -1;
    return texto.indexOf(QLatin1Char('='));
}

// The text in the file's encoding; a character Windows-1252 lacks makes that one line UTF-8,
// which the reader takes line by line, rather than lose it.
QByteArray codifica(const QString& texto, bool utf8) {
    if (!utf8) {
        bool cabe = false;
        const QByteArray bytes = aWindows1252(texto, &cabe);
        if (cabe)
            return bytes;
    }
    return texto.toUtf8();
}

// The new contents of the file with the keys set, every other byte left as it was.
QByteArray edita(Contenido c, const QString& seccion, const QList<QPair<QString, QString>>& claves) {
    QList<bool> hecha(claves.size(), false);
    qsizetype finDeLaSeccion = -1; // the line after the first occurrence's last key
    bool enLaSeccion = false;
    bool primeraVez = true;
    for (qsizetype i = 0; i < c.lineas.size(); ++i) {
        Linea& l = c.lineas[i];
        if (const auto nombre = seccionDe(l.texto)) {
            if (enLaSeccion)
                primeraVez = false;
            enLaSeccion = mismoNombre(*nombre, seccion);
            if (enLaSeccion && primeraVez)
                finDeLaSeccion = i + 1;
            continue;
        }
        if (!enLaSeccion)
            continue;
        const qsizetype igual = igualDe(l.texto);
        // A comment after the last key may already speak of the next section.
        if (primeraVez && igual >= 0)
            finDeLaSeccion = i + 1;
        if (igual < 0)
            continue;
        const QString clave = l.texto.left(igual).trimmed();
        for (qsizetype k = 0; k < claves.size(); ++k) {
            // Windows reads the first of a repeated key, so that is the one to change.
            if (hecha[k] || !mismoNombre(clave, claves[k].first))
                continue;
            hecha[k] = true;
            // The name keeps its spelling and bytes; only what follows the "=" is new.
            const qsizetype igualEnBytes = l.bytes.indexOf('=');
            l.bytes = l.bytes.left(igualEnBytes + 1) + codifica(comoSeGuarda(claves[k].second), c.utf8);
            break;
        }
    }

    QList<Linea> nuevas;
    if (finDeLaSeccion < 0) {
        if (!c.lineas.isEmpty() && !c.lineas.last().texto.trimmed().isEmpty())
            nuevas.append({QByteArray(), c.fin, {}});
        nuevas.append({'[' + codifica(seccion, c.utf8) + ']', c.fin, {}});
        finDeLaSeccion = c.lineas.size();
    }
    for (qsizetype k = 0; k < claves.size(); ++k)
        if (!hecha[k])
            nuevas.append({codifica(claves[k].first + QLatin1Char('=') + comoSeGuarda(claves[k].second), c.utf8),
                           c.fin, {}});
    // A last line without its end gets one before anything follows it.
    if (!nuevas.isEmpty() && finDeLaSeccion > 0 && c.lineas[finDeLaSeccion - 1].fin.isEmpty())
        c.lineas[finDeLaSeccion - 1].fin = c.fin;
    for (qsizetype k = 0; k < nuevas.size(); ++k)
        c.lineas.insert(finDeLaSeccion + k, nuevas[k]);

    return c.comoBytes();
}

// The last guard of "--simular": whatever a caller forgets, no settings file changes.
QString sinEscrituraEnSimulacion(const QString& archivo) {
    return QStringLiteral("una simulación no escribe archivos; %1 quedó como estaba").arg(archivo);
}

} // namespace

QString LibVXRT::LeeIni(const QString& section, const QString& key, const QString& file) const {
    const Contenido c = lee(file);
    if (!c.existe || !c.problema.isEmpty())
        return {};
    Ini ini;
    if (!carga(ini, c))
        return {};
    const char* valor =
        ini.GetValue(section.trimmed().toUtf8().constData(), key.trimmed().toUtf8().constData(), nullptr);
    return valor ? QString::fromUtf8(valor) : QString();
}

bool LibVXRT::EscribeIni(const QString& section, const QString& key, const QString& value, const QString& file) const {
    return EscribeClavesIni(section, {{key, value}}, file);
}

bool LibVXRT::EscribeClavesIni(const QString& section, const QList<QPair<QString, QString>>& claves,
                               const QString& file) const {
    m_ultimoError = PorQueNoCabe(section, claves);
    if (m_ultimoError.isEmpty() && Simulacion::activa())
        m_ultimoError = sinEscrituraEnSimulacion(file);
    if (!m_ultimoError.isEmpty())
        return false;
    const QString seccion = section.trimmed();
    QList<QPair<QString, QString>> limpias;
    for (const auto& [clave, valor] : claves)
        limpias.append({clave.trimmed(), valor});

    const Contenido c = lee(file);
    // Rewriting what could not be read, or not understood, would lose it.
    if (!c.problema.isEmpty()) {
        m_ultimoError = c.problema;
        return false;
    }
    QString error;
    if (!ArchivoSeguro::reemplaza(file, edita(c, seccion, limpias), QFileDevice::ReadOwner | QFileDevice::WriteOwner,
                                  &error)) {
        m_ultimoError = error;
        return false;
    }
    return true;
}

QList<QPair<QString, QString>> LibVXRT::LeeSeccionIni(const QString& section, const QString& file) const {
    const Contenido c = lee(file);
    Ini ini;
    if (!c.existe || !c.problema.isEmpty() || !carga(ini, c))
        return {};
    const QByteArray seccion = section.trimmed().toUtf8();
    Ini::TNamesDepend claves;
    ini.GetAllKeys(seccion.constData(), claves);
    claves.sort(Ini::Entry::LoadOrder());
    QList<QPair<QString, QString>> r;
    for (const Ini::Entry& clave : claves)
        r.append({QString::fromUtf8(clave.pItem),
                  QString::fromUtf8(ini.GetValue(seccion.constData(), clave.pItem, ""))});
    return r;
}

bool LibVXRT::BorraClaveIni(const QString& section, const QString& key, const QString& file, bool* habia) const {
    m_ultimoError.clear();
    if (habia)
        *habia = false;
    if (Simulacion::activa()) {
        m_ultimoError = sinEscrituraEnSimulacion(file);
        return false;
    }
    Contenido c = lee(file);
    if (!c.problema.isEmpty()) {
        m_ultimoError = c.problema;
        return false;
    }
    bool enLaSeccion = false;
    QList<Linea> quedan;
    for (const Linea& l : std::as_const(c.lineas)) {
        if (const auto nombre = seccionDe(l.texto))
            enLaSeccion = mismoNombre(*nombre, section.trimmed());
        const qsizetype igual = enLaSeccion ? igualDe(l.texto) : -1;
        if (igual >= 0 && mismoNombre(l.texto.left(igual).trimmed(), key.trimmed()))
            continue;
        quedan.append(l);
    }
    if (quedan.size() == c.lineas.size())
        return true;
    if (habia)
        *habia = true;
    c.lineas = std::move(quedan);
    QString error;
    if (!ArchivoSeguro::reemplaza(file, c.comoBytes(), QFileDevice::ReadOwner | QFileDevice::WriteOwner, &error)) {
        m_ultimoError = error;
        return false;
    }
    return true;
}

QString LibVXRT::PorQueNoCabe(const QString& section, const QList<QPair<QString, QString>>& claves) {
    for (const auto& [clave, valor] : claves)
        if (!escribible(section.trimmed(), clave.trimmed(), valor))
            return QStringLiteral("la clave \"%1\" o su valor no caben en una línea del archivo").arg(clave);
    return {};
}

QString LibVXRT::problemaDe(const QString& file) const {
    return lee(file).problema;
}

// Leading blanks are skipped, then an optional sign, digits, and a point with more digits.
// Anything after that ends the number: "12.5abc" is 12.5, "1e3" is 1, "1,5" is 1.
double LibVXRT::vxVal(const QString& text) const {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype inicio = i;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype digitos = 0;
    auto esDigito = [&](qsizetype k) { return k < n && text[k] >= QLatin1Char('0') && text[k] <= QLatin1Char('9'); };
    while (esDigito(i)) {
        ++i;
        ++digitos;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (esDigito(j)) {
            ++j;
            ++digitos;
        }
        i = j;
    }
    if (digitos == 0)
        return 0;
    QString numero = text.mid(inicio, i - inicio);
    if (numero.endsWith(QLatin1Char('.')))
        numero.chop(1);
    bool ok = false;
    const double valor = numero.toDouble(&ok);
    return ok ? valor : 0;
}

} // namespace hostlib
