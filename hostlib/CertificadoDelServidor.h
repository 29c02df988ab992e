#pragma once
#include <QString>

namespace hostlib {

// Checks, on a link the client library has just opened over TLS, that the server's certificate
// was issued for the name the program connected to and that its chain verified. Qt's MySQL
// driver cannot ask the library to do it during the handshake, so it is done here, on the link's
// own TLS session, before the program sends its first statement.
class CertificadoDelServidor {
public:
    // mysql: the client library's handle of the link (MYSQL*). servidor: the name or address the
    // link was opened to. caDelArchivo: the chain was verified against the settings' CA file
    // (named in the message); otherwise against the system's authorities. Empty when both hold,
    // else the reason in Spanish.
    static QString revisa(void* mysql, const QString& servidor, const QString& caDelArchivo);
};

} // namespace hostlib
