/*
 * Escapes text for MySQL string literals, fills the XXX placeholders of SQL templates, and
 * enciphers stored values with libsodium's secretbox under a key kept in a file. Encripta and
 * DesEncripta both get the key through clave, which starts libsodium, locates the key file,
 * creates it when asked or, in a simulation, takes a key made in memory by Simulacion, and checks
 * its length. The enciphered text is the ENC1: marker followed by the Base64 of the nonce, the
 * authentication tag and the ciphertext. ClaveEnMemoria wipes the key bytes when each call ends,
 * whether it returns or throws.
 */
#include "Utilerias.h"

#include "ArchivoSeguro.h"
#include "Error.h"
#include "Simulacion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>


namespace hostlib {

namespace {

// EstaCifrado and DesEncripta tell enciphered values from plain ones by this prefix alone.
const QString kMarca = QStringLiteral("ENC1:");
// Both a created key file and an in-memory key hold exactly this many bytes; clave refuses a file
// of any other size.
constexpr qsizetype kLargoClave = crypto_secretbox_KEYBYTES;

void iniciaSodium() {
    // sodium_init runs once per process through the static; a failure is kept, and every later
    // call raises again.
    static const bool iniciado = sodium_init() >= 0;
    if (!iniciado)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado (libsodium)."));
}

// The key in memory is wiped as soon as the operation that needed it is done.
struct ClaveEnMemoria {
    QByteArray bytes;
    ~ClaveEnMemoria() {
        if (!bytes.isEmpty())
            sodium_memzero(bytes.data(), size_t(bytes.size()));
    }
};

QString recorta(const QString& guardado) {
    // Error messages show at most 16 characters of a stored value followed by an ellipsis, so a
    // long ciphertext is not repeated whole.
    constexpr qsizetype kMostrar = 16;
    return guardado.size() > kMostrar ? guardado.left(kMostrar) + QStringLiteral("…") : guardado;
}

// Readable by whoever may read the file whose values it unlocks; written by nobody else.
void creaClave(const QString& ruta, const QString& modelo) {
    QByteArray clave(kLargoClave, Qt::Uninitialized);
    randombytes_buf(clave.data(), size_t(clave.size()));
    QString error;
    const bool creada = ArchivoSeguro::creaSiNoExiste(ruta, clave, modelo, &error);
    // Wiped before the result is checked, so the key bytes do not stay in memory when creation
    // fails and an Error follows.
    sodium_memzero(clave.data(), size_t(clave.size()));
    if (!creada)
        throw Error(QStringLiteral("No se pudo crear el archivo de clave \"%1\": %2").arg(ruta, error));
}

} // namespace

QString escapaLiteral(const QString& texto) {
    QString r;
    r.reserve(texto.size() + 8);
    for (const QChar c : texto) {
        switch (c.unicode()) {
        case 0:
            r += QLatin1String("\\0");
            break;
        case '\n':
            r += QLatin1String("\\n");
            break;
        case '\r':
            r += QLatin1String("\\r");
            break;
        case '\\':
            r += QLatin1String("\\\\");
            break;
        case '\'':
            r += QLatin1String("\\'");
            break;
        case '"':
            r += QLatin1String("\\\"");
            break;
        case 0x1A:
            r += QLatin1String("\\Z");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// Every "XXX" of the template is replaced, not only the first: a template that names the value
// twice must not keep a bare placeholder. The inserted value is never searched again.
QString Utilerias::CambXXX(const QString& plantilla, const QString& valor) const {
    QString r = plantilla;
    // With plantilla "a='XXX' OR b='XXX'" and valor x'y, both placeholders become x\'y.
    return r.replace(QLatin1String("XXX"), escapaLiteral(valor));
}

QString Utilerias::archivoClave() const {
    // An empty path, the state before ponArchivoClave, resolves against the directory that is
    // current at each call.
    return m_archivoClave.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("LealtadQuirolan.key"))
                                    : m_archivoClave;
}

QByteArray Utilerias::clave(bool crear) const {
    iniciaSodium();
    const QString ruta = archivoClave();
    // A missing file raises unless crear is set or this run already made the key in memory; a
    // simulation then returns the in-memory key without writing anything; otherwise the file is
    // created and read back through the same checks as an existing one.
    if (!QFileInfo::exists(ruta)) {
        // A new key could never decipher what an old one enciphered.
        if (!crear && !Simulacion::hayClaveEnMemoria(ruta))
            throw Error(QStringLiteral("no existe el archivo de clave \"%1\".").arg(ruta));
        if (Simulacion::activa())
            return Simulacion::claveEnMemoria(ruta, kLargoClave);
        creaClave(ruta, m_modeloClave);
    }
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se pudo leer el archivo de clave \"%1\": %2").arg(ruta, archivo.errorString()));
    // One byte more than a key is read, so a longer file shows up as a wrong size instead of being
    // cut to a key's length.
    QByteArray bytes = archivo.read(kLargoClave + 1);
    if (bytes.size() != kLargoClave) {
        // Whatever was read is wiped before the error is raised.
        sodium_memzero(bytes.data(), size_t(bytes.size()));
        // Never replaced here: a new key would make every stored value undecipherable.
        throw Error(QStringLiteral("El archivo de clave \"%1\" está dañado (debe tener %2 bytes). Restáurelo, o "
                                   "bórrelo y vuelva a escribir en claro los valores cifrados.")
                        .arg(ruta)
                        .arg(kLargoClave));
    }
    return bytes;
}

bool Utilerias::EstaCifrado(const QString& texto) {
    return texto.startsWith(kMarca);
}

QString Utilerias::Encripta(const QString& texto) const {
    // clave(true) creates the key file on first use; a fresh random nonce per call makes the same
    // text encipher differently each time.
    ClaveEnMemoria k{clave(true)};
    const QByteArray plano = texto.toUtf8();
    // The nonce comes first, then the tag and the ciphertext that crypto_secretbox_easy writes
    // after it; the ciphertext is as long as the UTF-8 text.
    QByteArray salida(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plano.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(salida.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plano.constData()), size_t(plano.size()), nonce,
                          reinterpret_cast<const unsigned char*>(k.bytes.constData()));
    // Base64 output is ASCII only, so fromLatin1 keeps it byte for byte.
    return kMarca + QString::fromLatin1(salida.toBase64());
}

QString Utilerias::DesEncripta(const QString& texto) const {
    // A value edited by hand in plain text passes through.
    if (!texto.startsWith(kMarca))
        return texto;

    // Builds the Error for a damaged value, naming its first characters and the key file's path.
    const auto falla = [&](const QString& motivo) {
        return Error(QStringLiteral("No se pudo descifrar el valor guardado \"%1\": %2 (archivo de clave \"%3\").")
                         .arg(recorta(texto), motivo, archivoClave()));
    };
    const auto decodificado =
        QByteArray::fromBase64Encoding(texto.mid(kMarca.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors, any character outside Base64 fails the decoding instead of
    // being skipped.
    if (!decodificado)
        throw falla(QStringLiteral("no es un texto cifrado válido"));
    const QByteArray& datos = *decodificado;
    // An enciphered empty text is exactly a nonce plus a tag long; anything shorter cannot be one,
    // and the length arithmetic below relies on this check.
    if (datos.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        throw falla(QStringLiteral("está incompleto"));

    // Declared before the try so that the key is wiped on every way out of the function.
    ClaveEnMemoria k;
    try {
        k.bytes = clave(false);
    } catch (const Error& error) {
        // The key file's own message already names it.
        throw Error(QStringLiteral("No se pudo descifrar el valor guardado \"%1\": %2").arg(recorta(texto), error.mensaje()));
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(datos.constData());
    const auto* cifrado = nonce + crypto_secretbox_NONCEBYTES;
    const size_t largoCifrado = size_t(datos.size()) - crypto_secretbox_NONCEBYTES;
    // The plain text is the ciphertext less its tag; crypto_secretbox_open_easy checks the tag
    // first and returns nonzero for a wrong key or any changed byte.
    QByteArray plano(qsizetype(largoCifrado - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plano.data()), cifrado, largoCifrado, nonce,
                                   reinterpret_cast<const unsigned char*>(k.bytes.constData())) != 0)
        throw falla(QStringLiteral("fue alterado o se cifró con otra clave"));
    return QString::fromUtf8(plano);
}

} // namespace hostlib
