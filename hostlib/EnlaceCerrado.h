#pragma once
#include <QtGlobal>

namespace hostlib {

// Whether the other end has closed a database link's socket, seen without sending anything: the
// socket has reached its end or was reset, or holds an error packet that nothing asked for (the
// server's last word before it closes a killed connection or shuts down). Over TLS the bytes
// cannot be read without the client library, so only the end or a reset count there. Meaningful
// only while no answer is awaited on the socket: during a statement or a result still being
// fetched, the bytes there are that answer. socket: the client library's socket (mysql_get_socket),
// an invalid one meaning the library has already closed the link.
bool enlaceCerrado(quintptr socket, bool cifrado);

} // namespace hostlib
