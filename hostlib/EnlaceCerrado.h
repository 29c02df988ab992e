#pragma once
#include <QtGlobal>

namespace hostlib {

// Whether the other end has closed a database link's socket, seen without sending anything: the
// socket has reached its end or was reset, or holds an error packet that nothing asked for (the
// server's last word before it closes a killed connection or shuts down). Where the bytes cannot be
// read as packets (ilegible: over TLS, or while a result is still being fetched and the bytes are
// that result), only the end or a reset count. During a statement the answer awaited is what
// arrives: not meaningful then. socket: the client library's socket (mysql_get_socket), an invalid
// one meaning the library has already closed the link.
bool enlaceCerrado(quintptr socket, bool ilegible);

} // namespace hostlib
