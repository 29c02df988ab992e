#pragma once
// A plain relay between the program and one database that notes where each command of the
// client ends in the stream of bytes sent to the server, counted as lq_proxy counts them (every
// connection, in the order delivered). A cut can then fall exactly after a chosen statement: the
// server gets it whole, and nothing after it.
#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class GrabadorDeSentencias {
public:
    struct Comando {
        quint64 fin;       // bytes sent to the server once this command was delivered whole
        QByteArray cuerpo; // the command's payload (its first byte is the command number)
    };

    explicit GrabadorDeSentencias(int puertoDestino) : m_puertoDestino(puertoDestino) {
        m_escucha = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_escucha < 0 || ::bind(m_escucha, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 ||
            ::listen(m_escucha, 16) != 0)
            throw std::runtime_error("GrabadorDeSentencias: cannot listen");
        socklen_t largo = sizeof dir;
        ::getsockname(m_escucha, reinterpret_cast<sockaddr*>(&dir), &largo);
        m_puerto = ntohs(dir.sin_port);
        m_hilo = std::thread([this] { atiende(); });
    }

    ~GrabadorDeSentencias() {
        m_termina = true;
        m_hilo.join();
        for (auto& [cliente, c] : m_conexiones) {
            ::close(cliente);
            ::close(c.servidor);
        }
        ::close(m_escucha);
    }

    GrabadorDeSentencias(const GrabadorDeSentencias&) = delete;
    GrabadorDeSentencias& operator=(const GrabadorDeSentencias&) = delete;

    int puerto() const { return m_puerto; }

    // Every byte sent to the server, once every connection the program opened has closed (its
    // last bytes may still be on their way when the program is done).
    quint64 total() const {
        for (int i = 0; i < 250 && m_abiertas > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard<std::mutex> candado(m_candado);
        return m_total;
    }

    QList<Comando> comandos() const {
        std::lock_guard<std::mutex> candado(m_candado);
        return m_comandos;
    }

    // Where the vez-th (from 1) text command that starts with inicio ends; 0 when there is none.
    // A text command is a query, or a statement being prepared.
    quint64 finDe(const QByteArray& inicio, int vez = 1) const {
        for (const Comando& c : comandos()) {
            const bool texto = !c.cuerpo.isEmpty() && (c.cuerpo.at(0) == kConsulta || c.cuerpo.at(0) == kPrepara);
            if (texto && c.cuerpo.mid(1).startsWith(inicio) && --vez == 0)
                return c.fin;
        }
        return 0;
    }

private:
    static constexpr char kConsulta = 0x03;
    static constexpr char kPrepara = 0x16;

    struct Conexion {
        int servidor = -1;
        QByteArray pendiente; // the client's bytes not yet split into whole packets
    };

    void atiende() {
        while (!m_termina) {
            std::vector<pollfd> fds{{m_escucha, POLLIN, 0}};
            for (const auto& [cliente, c] : m_conexiones) {
                fds.push_back({cliente, POLLIN, 0});
                fds.push_back({c.servidor, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN)
                acepta();
            for (std::size_t i = 1; i < fds.size(); i += 2) {
                const int cliente = fds[i].fd;
                const auto c = m_conexiones.find(cliente);
                if (c == m_conexiones.end())
                    continue;
                bool sigue = true;
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                    sigue = pasa(cliente, c->second.servidor, &c->second);
                if (sigue && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                    sigue = pasa(c->second.servidor, cliente, nullptr);
                if (!sigue) {
                    ::close(cliente);
                    ::close(c->second.servidor);
                    m_conexiones.erase(c);
                    --m_abiertas;
                }
            }
        }
    }

    void acepta() {
        const int cliente = ::accept(m_escucha, nullptr, nullptr);
        if (cliente < 0)
            return;
        const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in dir{};
        dir.sin_family = AF_INET;
        dir.sin_port = htons(static_cast<uint16_t>(m_puertoDestino));
        dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (servidor < 0 || ::connect(servidor, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
            ::close(cliente);
            if (servidor >= 0)
                ::close(servidor);
            return;
        }
        m_conexiones[cliente].servidor = servidor;
        ++m_abiertas;
    }

    // One read and its delivery; false when either end closed.
    bool pasa(int origen, int destino, Conexion* delCliente) {
        char bufer[65536];
        const ssize_t n = ::recv(origen, bufer, sizeof bufer, 0);
        if (n <= 0)
            return false;
        for (ssize_t enviado = 0; enviado < n;) {
            const ssize_t k = ::send(destino, bufer + enviado, std::size_t(n - enviado), MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            enviado += k;
        }
        if (delCliente)
            anota(*delCliente, QByteArray(bufer, int(n)));
        return true;
    }

    // Packets are a 3-byte length, a sequence number and the payload; a command starts a new
    // sequence at 0 (the reply to the server's greeting, sequence 1, is no command).
    void anota(Conexion& c, const QByteArray& datos) {
        std::lock_guard<std::mutex> candado(m_candado);
        const quint64 inicio = m_total;
        m_total += quint64(datos.size());
        const qsizetype previos = c.pendiente.size();
        c.pendiente += datos;
        qsizetype i = 0;
        while (c.pendiente.size() - i >= 4) {
            const auto b = [&](qsizetype k) { return quint32(quint8(c.pendiente.at(i + k))); };
            const qsizetype largo = qsizetype(b(0) | b(1) << 8 | b(2) << 16);
            if (c.pendiente.size() - i < 4 + largo)
                break;
            if (b(3) == 0)
                m_comandos.append({inicio + quint64(i + 4 + largo - previos), c.pendiente.mid(i + 4, largo)});
            i += 4 + largo;
        }
        c.pendiente.remove(0, i);
    }

    int m_puertoDestino;
    int m_escucha = -1;
    int m_puerto = 0;
    std::atomic<bool> m_termina{false};
    std::map<int, Conexion> m_conexiones; // by the client's socket
    std::atomic<int> m_abiertas{0};
    mutable std::mutex m_candado;
    QList<Comando> m_comandos;
    quint64 m_total = 0;
    std::thread m_hilo;
};
