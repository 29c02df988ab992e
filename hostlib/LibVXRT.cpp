#include "LibVXRT.h"

// The packaged library only instantiates its own typedefs; ours needs a Unicode-aware
// comparison, so the templates are instantiated here, without any character conversion
// (everything is handed to it as UTF-8).
#define SI_IMPLEMENTATION
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <string>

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

// 0x80-0x9F of Windows-1252; the rest of the upper half is Latin-1. The five unassigned bytes
// keep their own code point, as Windows does.
constexpr char16_t kWindows1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QByteArray desdeWindows1252(const QByteArray& bytes) {
    QString texto;
    texto.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        texto.append(b >= 0x80 && b <= 0x9F ? QChar(kWindows1252[b - 0x80]) : QChar(char16_t(b)));
    }
    return texto.toUtf8();
}

bool esUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString texto = decoder(bytes);
    return !decoder.hasError();
}

bool esComentario(const QByteArray& linea) {
    const QByteArray t = linea.trimmed();
    return t.startsWith(';') || t.startsWith('#');
}

// The file as UTF-8, and what its rewrite must keep of its form.
struct Contenido {
    bool existe = false;
    bool legible = true;
    QByteArray utf8;
    bool bom = false;
    bool crlf = false;
};

Contenido lee(const QString& ruta) {
    Contenido c;
    QFile archivo(ruta);
    if (!archivo.exists())
        return c;
    c.existe = true;
    if (!archivo.open(QIODevice::ReadOnly)) {
        c.legible = false;
        return c;
    }
    QByteArray bytes = archivo.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        c.bom = true;
        bytes.remove(0, 3);
    }
    c.crlf = bytes.contains("\r\n");
    c.utf8 = esUtf8(bytes) ? bytes : desdeWindows1252(bytes);
    return c;
}

bool carga(Ini& ini, const Contenido& c) {
    ini.SetUnicode(true);
    ini.SetSpaces(false); // "key=value", as Windows writes it
    // With duplicated keys Windows reads the first one; SimpleIni keeps the first only in this mode.
    ini.SetMultiKey(true);
    return ini.LoadData(c.utf8.constData(), size_t(c.utf8.size())) >= 0;
}

// SimpleIni attaches a comment to the entry after it, so comments after the last entry of the
// file would be lost on rewrite; they are carried over by hand.
QByteArray comentariosFinales(const QByteArray& utf8) {
    const QList<QByteArray> lineas = utf8.split('\n');
    qsizetype i = lineas.size();
    qsizetype primerComentario = -1;
    while (i > 0) {
        const QByteArray& linea = lineas[i - 1];
        if (esComentario(linea))
            primerComentario = i - 1;
        else if (!linea.trimmed().isEmpty())
            break;
        --i;
    }
    // A file made only of comments is kept by SimpleIni as its heading comment.
    if (i == 0 || primerComentario < 0)
        return {};
    QByteArray bloque;
    for (qsizetype j = primerComentario; j < lineas.size(); ++j) {
        QByteArray linea = lineas[j];
        if (linea.endsWith('\r'))
            linea.chop(1);
        bloque += linea + '\n';
    }
    while (bloque.endsWith("\n\n"))
        bloque.chop(1);
    return bloque;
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

// The names as the file spells them, so that writing through another case keeps that spelling
// (SimpleIni would re-insert a replaced key under the caller's spelling).
QByteArray comoEnElArchivo(const QByteArray& buscado, Ini::TNamesDepend nombres) {
    const SinMayusculas menor;
    for (const auto& n : nombres)
        if (!menor(n.pItem, buscado.constData()) && !menor(buscado.constData(), n.pItem))
            return QByteArray(n.pItem);
    return buscado;
}

} // namespace

QString LibVXRT::LeeIni(const QString& section, const QString& key, const QString& file) const {
    const Contenido c = lee(file);
    if (!c.existe || !c.legible)
        return {};
    Ini ini;
    if (!carga(ini, c))
        return {};
    const char* valor =
        ini.GetValue(section.trimmed().toUtf8().constData(), key.trimmed().toUtf8().constData(), nullptr);
    return valor ? QString::fromUtf8(valor) : QString();
}

bool LibVXRT::EscribeIni(const QString& section, const QString& key, const QString& value, const QString& file) const {
    const QString seccion = section.trimmed();
    const QString clave = key.trimmed();
    if (!escribible(seccion, clave, value))
        return false;

    const Contenido c = lee(file);
    if (!c.legible)
        return false; // rewriting what could not be read would lose it
    if (c.existe && !QFileInfo(file).isWritable())
        return false;

    Ini ini;
    if (!carga(ini, c))
        return false;
    Ini::TNamesDepend secciones;
    ini.GetAllSections(secciones);
    const QByteArray s = comoEnElArchivo(seccion.toUtf8(), secciones);
    Ini::TNamesDepend claves;
    ini.GetAllKeys(s.constData(), claves);
    const QByteArray k = comoEnElArchivo(clave.toUtf8(), claves);
    if (ini.SetValue(s.constData(), k.constData(), value.toUtf8().constData(), nullptr, true) < 0)
        return false;
    std::string salida;
    if (ini.Save(salida, c.bom) < 0)
        return false;

    QByteArray datos = QByteArray::fromStdString(salida);
    const QByteArray finales = comentariosFinales(c.utf8);
    if (!finales.isEmpty())
        datos += '\n' + finales;
    if (c.crlf)
        datos.replace("\n", "\r\n");

    // Written beside the file and renamed over it: a crash leaves the old file or the new one.
    QSaveFile nuevo(file);
    if (!nuevo.open(QIODevice::WriteOnly))
        return false;
    // It holds credentials: owner-only, whatever the old file's permissions were.
    if (!nuevo.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        nuevo.cancelWriting();
        return false;
    }
    if (nuevo.write(datos) != datos.size()) {
        nuevo.cancelWriting();
        return false;
    }
    return nuevo.commit();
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
