#include "EnlaceCerrado.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace hostlib {

namespace {

// A protocol packet: three bytes of length, one of sequence, then the first byte of the payload,
// 0xFF for an error.
constexpr int kCabezaDePaquete = 5;
constexpr unsigned char kPaqueteDeError = 0xFF;

} // namespace

bool enlaceCerrado(quintptr socket, bool ilegible) {
    char cabeza[kCabezaDePaquete];
    int leidos = 0;
#ifdef _WIN32
    const SOCKET s = SOCKET(socket);
    if (s == INVALID_SOCKET)
        return true;
    // select() rather than WSAPoll, which older MinGW headers hide; a zero wait only looks.
    fd_set legibles;
    FD_ZERO(&legibles);
    FD_SET(s, &legibles);
    timeval nada{0, 0};
    const int listos = select(0, &legibles, nullptr, nullptr, &nada);
    if (listos < 0)
        return WSAGetLastError() == WSAENOTSOCK;
    if (listos == 0)
        return false;
    // Readable: this peek does not wait.
    leidos = recv(s, cabeza, kCabezaDePaquete, MSG_PEEK);
    if (leidos < 0) {
        const int e = WSAGetLastError();
        return e != WSAEWOULDBLOCK && e != WSAEINTR;
    }
#else
    const int s = int(socket);
    if (s < 0)
        return true;
    pollfd p{};
    p.fd = s;
    p.events = POLLIN;
#ifdef POLLRDHUP
    // The other end shut its side: known even over TLS, and even with bytes still unread.
    p.events |= POLLRDHUP;
#endif
    const int listos = ::poll(&p, 1, 0);
    if (listos < 0)
        return errno == EBADF;
    if (listos == 0)
        return false;
    short fin = POLLHUP | POLLERR | POLLNVAL;
#ifdef POLLRDHUP
    fin |= POLLRDHUP;
#endif
    if (p.revents & fin)
        return true;
    leidos = int(::recv(s, cabeza, kCabezaDePaquete, MSG_PEEK | MSG_DONTWAIT));
    if (leidos < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
#endif
    if (leidos == 0)
        return true;
    return !ilegible && leidos == kCabezaDePaquete && static_cast<unsigned char>(cabeza[4]) == kPaqueteDeError;
}

} // namespace hostlib
