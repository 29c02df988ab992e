/*
 * A loopback TCP relay for benchmarks that holds every chunk it receives for a fixed delay before
 * forwarding it, counts connections, round trips and bytes each way, and can cut or freeze every
 * link when a byte limit is reached or when a control file says so. escucha must run before
 * atiende, which loops forever on poll: acepta pairs each new client with a fresh connection to
 * the destination, lee queues timestamped chunks per direction, entrega sends the ones that are
 * due, cierra closes finished or broken pairs, and revisaControl exchanges state with the control
 * and count files. The flags m_cortado, m_congelado and m_limiteAlcanzado are shared by these
 * steps and decide whether traffic flows.
 */
#include "ProxyRetardo.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Beyond this much waiting data a direction stops reading, so a slow reader pushes back on
// the writer instead of filling the memory.
constexpr std::size_t kTopeCola = 16 * 1024 * 1024;
// How often the control file is read and the count file rewritten; it is also the longest poll
// wait, so a command takes effect within about this interval even with no traffic.
constexpr auto kRevisionControl = std::chrono::milliseconds(20);

// Non-blocking so one stalled peer cannot stop the single loop; TCP_NODELAY so small chunks leave
// when due instead of waiting to be coalesced, which would add delay beyond the configured one.
void sinBloqueo(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int uno = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
}

// A reset rather than an orderly close: the peer sees a broken link at once, as on a real cut.
void cierraAbrupto(int fd) {
    if (fd < 0)
        return;
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(fd);
}

// Trims surrounding whitespace so "corta\n", as cortaTodas writes it, matches "corta"; the
// unsigned char parameter keeps isspace defined for bytes above 127.
std::string recorta(std::string t) {
    auto blanco = [](unsigned char ch) { return std::isspace(ch) != 0; };
    t.erase(t.begin(), std::find_if_not(t.begin(), t.end(), blanco));
    t.erase(std::find_if_not(t.rbegin(), t.rend(), blanco).base(), t.end());
    return t;
}

} // namespace

ProxyRetardo::ProxyRetardo(Opciones opciones) : m_opciones(std::move(opciones)) {}

// Orderly close of the pairs still open; cierra skips those already closed.
ProxyRetardo::~ProxyRetardo() {
    for (auto& c : m_conexiones)
        cierra(*c, false);
    if (m_escucha >= 0)
        close(m_escucha);
}

// Binds loopback only. With puertoEscucha 0 the kernel picks the port, and getsockname reads back
// the real one, which is returned. Non-blocking so acepta can drain pending clients until accept
// fails.
int ProxyRetardo::escucha() {
    m_escucha = socket(AF_INET, SOCK_STREAM, 0);
    if (m_escucha < 0)
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int uno = 1;
    setsockopt(m_escucha, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(static_cast<std::uint16_t>(m_opciones.puertoEscucha));
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir) < 0)
        throw std::runtime_error(std::string("bind: ") + std::strerror(errno));
    if (listen(m_escucha, 128) < 0)
        throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
    socklen_t largo = sizeof dir;
    getsockname(m_escucha, reinterpret_cast<sockaddr*>(&dir), &largo);
    fcntl(m_escucha, F_SETFL, fcntl(m_escucha, F_GETFL) | O_NONBLOCK);
    return ntohs(dir.sin_port);
}

// Tries each resolved address, IPv4 or IPv6, in order with a blocking connect and returns the
// first that connects; -1 when resolution fails or none connects.
int ProxyRetardo::conectaDestino() const {
    addrinfo pista{};
    pista.ai_family = AF_UNSPEC;
    pista.ai_socktype = SOCK_STREAM;
    addrinfo* lista = nullptr;
    const std::string puerto = std::to_string(m_opciones.puertoDestino);
    if (getaddrinfo(m_opciones.hostDestino.c_str(), puerto.c_str(), &pista, &lista) != 0)
        return -1;
    int fd = -1;
    for (addrinfo* a = lista; a; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            break;
        close(fd);
        fd = -1;
    }
    freeaddrinfo(lista);
    return fd;
}

// Accepts until accept fails, which on the non-blocking socket means no client is left waiting.
void ProxyRetardo::acepta() {
    for (;;) {
        int cliente = accept(m_escucha, nullptr, nullptr);
        if (cliente < 0)
            return;
        // While cut, a new client is reset at once, so a retry finds the link down just as the
        // running connections did.
        if (m_cortado) {
            cierraAbrupto(cliente);
            continue;
        }
        int servidor = conectaDestino();
        if (servidor < 0) {
            std::fprintf(stderr, "lq_proxy: no se pudo conectar con %s:%d\n", m_opciones.hostDestino.c_str(),
                         m_opciones.puertoDestino);
            cierraAbrupto(cliente);
            continue;
        }
        sinBloqueo(cliente);
        sinBloqueo(servidor);
        // subida carries client to server and bajada server to client; only subida has
        // haciaServidor, which drives the byte limit and the round-trip count.
        auto c = std::make_unique<Conexion>();
        c->cliente = cliente;
        c->servidor = servidor;
        c->subida.origen = cliente;
        c->subida.destino = servidor;
        c->subida.haciaServidor = true;
        c->bajada.origen = servidor;
        c->bajada.destino = cliente;
        m_conexiones.push_back(std::move(c));
        ++m_conexionesAceptadas;
    }
}

// Reads until the source would block, ends, fails, or its queue reaches the cap. Each chunk is due
// at arrival time plus retardo.
void ProxyRetardo::lee(Conexion& c, Sentido& s) {
    char bufer[65536];
    for (;;) {
        if (s.bytesEnCola >= kTopeCola)
            return;
        ssize_t n = recv(s.origen, bufer, sizeof bufer, 0);
        if (n > 0) {
            // A trip is counted when client data follows data from the server; a run of client
            // chunks with no server reply between them counts once.
            if (s.haciaServidor && !c.turnoDelCliente)
                ++m_viajes;
            c.turnoDelCliente = s.haciaServidor;
            s.cola.push_back(Tramo{Reloj::now() + m_opciones.retardo, std::string(bufer, static_cast<std::size_t>(n))});
            s.bytesEnCola += static_cast<std::size_t>(n);
            continue;
        }
        // End of stream from the source: what is queued is still delivered, then entrega
        // half-closes the destination.
        if (n == 0) {
            s.finOrigen = true;
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == EINTR)
            continue;
        // Any other error marks the pair broken; atiende then resets both ends.
        c.rota = true;
        return;
    }
}

// Sends due chunks in order; a partial send keeps its offset in t.enviado. On EAGAIN it sets
// esperaEscritura so the next poll watches the destination for POLLOUT instead of timing on the
// deadline.
void ProxyRetardo::entrega(Conexion& c, Sentido& s, Reloj::time_point ahora) {
    s.esperaEscritura = false;
    while (!s.cola.empty() && s.cola.front().entrega <= ahora && !c.rota) {
        Tramo& t = s.cola.front();
        std::size_t resto = t.datos.size() - t.enviado;
        bool llegaAlLimite = false;
        // The limit applies to upstream bytes until reached once. Example: limit 1000, 900 sent,
        // 300 left in the chunk: permitido is 100, only 100 are offered, and the limit is hit.
        if (s.haciaServidor && m_opciones.cortaTrasBytes > 0 && !m_limiteAlcanzado) {
            const std::uint64_t permitido = m_opciones.cortaTrasBytes - m_bytesAlServidor;
            if (resto >= permitido) {
                resto = static_cast<std::size_t>(permitido);
                llegaAlLimite = true;
            }
        }
        ssize_t n = resto == 0 ? 0 : send(s.destino, t.datos.data() + t.enviado, resto, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                s.esperaEscritura = true;
                return;
            }
            if (errno == EINTR)
                continue;
            c.rota = true;
            return;
        }
        t.enviado += static_cast<std::size_t>(n);
        s.bytesEnCola -= static_cast<std::size_t>(n);
        if (s.haciaServidor)
            m_bytesAlServidor += static_cast<std::uint64_t>(n);
        else
            m_bytesAlCliente += static_cast<std::uint64_t>(n);
        // Triggers only when the whole allowed part went out; after a short send the next call
        // recomputes permitido from the updated byte count.
        if (llegaAlLimite && static_cast<std::size_t>(n) == resto) {
            m_limiteAlcanzado = true;
            if (m_opciones.congelaEnVezDeCortar) {
                m_congelado = true;
                if (!m_opciones.archivoControl.empty())
                    std::ofstream(m_opciones.archivoControl, std::ios::trunc) << "congela\n";
                std::fprintf(stderr, "lq_proxy: congelado (limite de bytes, %llu bytes al servidor)\n",
                             static_cast<unsigned long long>(m_bytesAlServidor));
            } else {
                cortaTodas("limite de bytes");
            }
            return;
        }
        if (t.enviado == t.datos.size())
            s.cola.pop_front();
    }
    // Once the direction is terminado, the destination gets a single half-close, so its peer sees
    // end of stream while the other direction may keep flowing.
    if (s.terminado() && !s.destinoCerrado) {
        shutdown(s.destino, SHUT_WR);
        s.destinoCerrado = true;
    }
}

// Rewrites the count file only when its text changed, not on every control tick.
void ProxyRetardo::escribeCuenta() {
    if (m_opciones.archivoCuenta.empty())
        return;
    const std::string cuenta = "conexiones " + std::to_string(m_conexionesAceptadas) + "\nviajes " +
                               std::to_string(m_viajes) + "\nbytes_al_servidor " + std::to_string(m_bytesAlServidor) +
                               "\nbytes_al_cliente " + std::to_string(m_bytesAlCliente) + "\n";
    if (cuenta == m_cuentaEscrita)
        return;
    // Written aside and renamed, so a reader never sees half a file.
    const std::string aparte = m_opciones.archivoCuenta + ".tmp";
    std::ofstream(aparte, std::ios::trunc) << cuenta;
    std::rename(aparte.c_str(), m_opciones.archivoCuenta.c_str());
    m_cuentaEscrita = cuenta;
}

// Runs at most once per kRevisionControl. A missing or unreadable control file changes nothing,
// and the state guards ignore a word that is already in effect, so a file left saying "corta" does
// not cut again.
void ProxyRetardo::revisaControl() {
    const auto ahora = Reloj::now();
    if (ahora - m_ultimaRevision < kRevisionControl)
        return;
    m_ultimaRevision = ahora;
    escribeCuenta();
    if (m_opciones.archivoControl.empty())
        return;
    std::ifstream archivo(m_opciones.archivoControl);
    if (!archivo)
        return;
    std::string texto((std::istreambuf_iterator<char>(archivo)), std::istreambuf_iterator<char>());
    texto = recorta(texto);
    if (texto == "corta" && !m_cortado) {
        m_congelado = false;
        cortaTodas("archivo de control");
    } else if (texto == "congela" && !m_congelado && !m_cortado) {
        m_congelado = true;
        std::fprintf(stderr, "lq_proxy: congelado\n");
    } else if (texto == "sigue" && (m_cortado || m_congelado)) {
        m_cortado = false;
        m_congelado = false;
        std::fprintf(stderr, "lq_proxy: sigue\n");
    }
}

// Resets every open pair. m_cortado is set only when a control file exists, since only that file
// can lift it; writing "corta" there keeps the file in step with the state, so a stale "sigue"
// does not reopen the link.
void ProxyRetardo::cortaTodas(const char* motivo) {
    std::size_t cuantas = 0;
    for (auto& c : m_conexiones) {
        if (c->cliente >= 0) {
            cierra(*c, true);
            ++cuantas;
        }
    }
    // After a cut by byte count the link stays down until the control file says "sigue", so a
    // retry by the program cannot slip through before the test means it to.
    if (!m_opciones.archivoControl.empty()) {
        m_cortado = true;
        std::ofstream(m_opciones.archivoControl, std::ios::trunc) << "corta\n";
    }
    std::fprintf(stderr, "lq_proxy: cortadas %zu conexiones (%s, %llu bytes al servidor)\n", cuantas, motivo,
                 static_cast<unsigned long long>(m_bytesAlServidor));
}

// Idempotent: clears both descriptors and marks the pair broken, and atiende removes pairs whose
// client descriptor is -1.
void ProxyRetardo::cierra(Conexion& c, bool abrupto) {
    if (c.cliente < 0)
        return;
    if (abrupto) {
        cierraAbrupto(c.cliente);
        cierraAbrupto(c.servidor);
    } else {
        close(c.cliente);
        close(c.servidor);
    }
    c.cliente = c.servidor = -1;
    c.rota = true;
}

// Never returns. Each pass rebuilds the poll set: entry 0 is the listening socket, then two
// entries per pair, with deConexion mapping each entry to its pair.
void ProxyRetardo::atiende() {
    std::vector<pollfd> fds;
    std::vector<Conexion*> deConexion;
    for (;;) {
        if (m_congelado) {
            // Hung: the peers' data waits in the kernel, their connections stay open.
            poll(nullptr, 0, static_cast<int>(kRevisionControl.count()));
            revisaControl();
            continue;
        }
        fds.clear();
        deConexion.clear();
        fds.push_back(pollfd{m_escucha, POLLIN, 0});
        deConexion.push_back(nullptr);
        const auto ahora = Reloj::now();
        auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(kRevisionControl);
        for (auto& c : m_conexiones) {
            short evCliente = 0, evServidor = 0;
            // Reading stops while the source has ended or its queue is at the cap; POLLOUT is
            // asked on the side the waiting direction writes to.
            if (!c->subida.finOrigen && c->subida.bytesEnCola < kTopeCola)
                evCliente |= POLLIN;
            if (!c->bajada.finOrigen && c->bajada.bytesEnCola < kTopeCola)
                evServidor |= POLLIN;
            if (c->subida.esperaEscritura)
                evServidor |= POLLOUT;
            if (c->bajada.esperaEscritura)
                evCliente |= POLLOUT;
            for (Sentido* s : {&c->subida, &c->bajada}) {
                if (!s->cola.empty() && !s->esperaEscritura) {
                    // The wait shrinks to the earliest due chunk, rounded up so poll does not wake
                    // just before the deadline, and never below 0. Example: a 50 ms delay with a
                    // chunk queued 30 ms ago gives 20 ms.
                    auto falta = std::chrono::ceil<std::chrono::milliseconds>(s->cola.front().entrega - ahora);
                    espera = std::max(std::chrono::milliseconds(0), std::min(espera, falta));
                }
            }
            fds.push_back(pollfd{c->cliente, evCliente, 0});
            deConexion.push_back(c.get());
            fds.push_back(pollfd{c->servidor, evServidor, 0});
            deConexion.push_back(c.get());
        }
        poll(fds.data(), fds.size(), static_cast<int>(espera.count()));

        if (fds[0].revents & POLLIN)
            acepta();
        for (std::size_t i = 1; i < fds.size(); ++i) {
            Conexion* c = deConexion[i];
            // Hangup and error also go to lee, where recv reports the end of stream or the
            // failure.
            if (c->rota || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            lee(*c, fds[i].fd == c->cliente ? c->subida : c->bajada);
        }
        // Uses the time after poll, so chunks that fell due during the wait go out on this pass.
        const auto despues = Reloj::now();
        for (std::size_t k = 0; k < m_conexiones.size(); ++k) {
            Conexion& c = *m_conexiones[k];
            if (!c.rota)
                entrega(c, c.subida, despues);
            if (!c.rota)
                entrega(c, c.bajada, despues);
        }
        // Broken pairs are reset; pairs finished both ways are closed in order.
        for (auto& c : m_conexiones) {
            if (c->rota || (c->subida.terminado() && c->bajada.terminado()))
                cierra(*c, c->rota);
        }
        // Safe here because deConexion is rebuilt on the next pass before any pointer in it is
        // used again.
        std::erase_if(m_conexiones, [](const auto& c) { return c->cliente < 0; });
        revisaControl();
    }
}
