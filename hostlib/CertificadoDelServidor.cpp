#include "CertificadoDelServidor.h"

#include <mysql.h>

// The I/O layer's header declares its TLS container only for a library built with TLS.
#define HAVE_TLS
#include <ma_pvio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#ifdef _WIN32
#include <windows.h>

#include <wincrypt.h>
#endif

namespace hostlib {

namespace {

// The library's TLS session of the link: the client library built on OpenSSL (Debian's, and the
// Windows build's own) keeps it in the link's I/O layer, whose headers it installs.
SSL* sesionDe(MYSQL* mysql) {
    if (!mysql || !mysql->net.pvio || !mysql->net.pvio->ctls)
        return nullptr;
    return static_cast<SSL*>(mysql->net.pvio->ctls->ssl);
}

bool nombraAlServidor(X509* certificado, const QString& servidor) {
    const QByteArray nombre = servidor.trimmed().toUtf8();
    // An address is looked for among the certificate's IP names only (-2: not an address).
    const int comoDireccion = X509_check_ip_asc(certificado, nombre.constData(), 0);
    if (comoDireccion != -2)
        return comoDireccion == 1;
    return X509_check_host(certificado, nombre.constData(), size_t(nombre.size()), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS,
                           nullptr) == 1;
}

#ifdef _WIN32
// OpenSSL on Windows knows no authorities of its own (its folders there are empty): without a CA
// file the chain the server sent is checked against the roots Windows itself trusts.
long verificaConLasRaicesDeWindows(SSL* sesion) {
    X509* hoja = SSL_get0_peer_certificate(sesion);
    if (!hoja)
        return X509_V_ERR_UNSPECIFIED;
    X509_STORE* almacen = X509_STORE_new();
    if (!almacen)
        return X509_V_ERR_OUT_OF_MEM;
    if (HCERTSTORE raices = CertOpenSystemStoreW(0, L"ROOT")) {
        PCCERT_CONTEXT c = nullptr;
        while ((c = CertEnumCertificatesInStore(raices, c))) {
            const unsigned char* der = c->pbCertEncoded;
            if (X509* x = d2i_X509(nullptr, &der, long(c->cbCertEncoded))) {
                X509_STORE_add_cert(almacen, x);
                X509_free(x);
            }
        }
        CertCloseStore(raices, 0);
    }
    X509_STORE_CTX* contexto = X509_STORE_CTX_new();
    long r = X509_V_ERR_UNSPECIFIED;
    if (contexto && X509_STORE_CTX_init(contexto, almacen, hoja, SSL_get_peer_cert_chain(sesion))) {
        X509_STORE_CTX_set_purpose(contexto, X509_PURPOSE_SSL_SERVER);
        r = X509_verify_cert(contexto) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(contexto);
    }
    X509_STORE_CTX_free(contexto);
    X509_STORE_free(almacen);
    return r;
}
#endif

} // namespace

QString CertificadoDelServidor::revisa(void* manija, const QString& servidor, const QString& caDelArchivo) {
    SSL* sesion = sesionDe(static_cast<MYSQL*>(manija));
    if (!sesion)
        return QStringLiteral("no se pudo leer el certificado del servidor para verificarlo");
    // Without a CA file the link asks for no verification, but the library still checks the
    // chain against the system's authorities and keeps the result.
    long cadena = SSL_get_verify_result(sesion);
#ifdef _WIN32
    if (cadena != X509_V_OK && caDelArchivo.isEmpty())
        cadena = verificaConLasRaicesDeWindows(sesion);
#endif
    if (cadena != X509_V_OK) {
        const QString porque = QString::fromUtf8(X509_verify_cert_error_string(cadena));
        return caDelArchivo.isEmpty()
                   ? QStringLiteral("el certificado del servidor no lo firmó ninguna autoridad de confianza del "
                                    "sistema (%1); nombre en \"Certificado CA\" el archivo de la autoridad que lo "
                                    "firmó")
                         .arg(porque)
                   : QStringLiteral("el certificado del servidor no se pudo verificar con el certificado CA \"%1\": %2")
                         .arg(caDelArchivo, porque);
    }
    X509* certificado = SSL_get1_peer_certificate(sesion);
    if (!certificado)
        return QStringLiteral("el servidor no presentó certificado");
    const bool nombrado = nombraAlServidor(certificado, servidor);
    X509_free(certificado);
    if (!nombrado)
        return QStringLiteral("el certificado del servidor no es para el nombre \"%1\" con el que se conectó (puede "
                              "ser otro servidor haciéndose pasar por la plataforma); ponga en \"Servidor\" el nombre "
                              "que lleva el certificado")
            .arg(servidor);
    return {};
}


} // namespace hostlib
