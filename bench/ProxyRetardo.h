#pragma once
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// A loopback TCP relay that stands in for the internet between the program and a database:
// every chunk it reads is delivered a fixed time later (order kept per direction), and it can
// cut every open connection at once, on request through a control file or after a set number
// of bytes towards the server, to test what a job does when the link dies in the middle.
class ProxyRetardo {
public:
    struct Opciones {
        int puertoEscucha = 0; // 0: any free port
        std::string hostDestino;
        int puertoDestino = 0;
        std::chrono::milliseconds retardo{0};
        std::string archivoControl;        // "corta" cuts and refuses, "congela" stops relaying (links stay
                                           // open, nothing moves), "sigue" lets through again
        std::uint64_t cortaTrasBytes = 0;  // 0: never; otherwise one cut once that many bytes reached the server
        bool congelaEnVezDeCortar = false; // at that count, hang (as "congela") instead of cutting
        std::string archivoCuenta;         // where the counts of round trips and bytes are kept up to date
    };

    explicit ProxyRetardo(Opciones opciones);
    ~ProxyRetardo();
    ProxyRetardo(const ProxyRetardo&) = delete;
    ProxyRetardo& operator=(const ProxyRetardo&) = delete;

    // Binds the listening socket on 127.0.0.1; returns the port actually bound. Throws on failure.
    int escucha();
    // Relays until the process is ended.
    [[noreturn]] void atiende();

private:
    using Reloj = std::chrono::steady_clock;

    struct Tramo {
        Reloj::time_point entrega;
        std::string datos;
        std::size_t enviado = 0;
    };

    // One direction of one connection: what was read from origen waits here until it is due.
    struct Sentido {
        int origen = -1;
        int destino = -1;
        bool haciaServidor = false;
        std::deque<Tramo> cola;
        std::size_t bytesEnCola = 0;
        bool finOrigen = false;
        bool destinoCerrado = false;
        bool esperaEscritura = false;
        bool terminado() const { return finOrigen && cola.empty(); }
    };

    struct Conexion {
        int cliente = -1;
        int servidor = -1;
        Sentido subida; // client -> server
        Sentido bajada; // server -> client
        bool rota = false;
        bool turnoDelCliente = false; // the last data read came from the client
    };

    void acepta();
    void lee(Conexion& c, Sentido& s);
    void entrega(Conexion& c, Sentido& s, Reloj::time_point ahora);
    void revisaControl();
    void escribeCuenta();
    void cortaTodas(const char* motivo);
    void cierra(Conexion& c, bool abrupto);
    int conectaDestino() const;

    Opciones m_opciones;
    int m_escucha = -1;
    std::vector<std::unique_ptr<Conexion>> m_conexiones;
    bool m_cortado = false;
    bool m_congelado = false; // nothing is read, delivered or accepted: a relay that hangs
    std::uint64_t m_bytesAlServidor = 0;
    bool m_limiteAlcanzado = false;
    Reloj::time_point m_ultimaRevision{};
    // A round trip is counted each time the client speaks after the server did: the cost that a
    // delay multiplies, whatever the statements are.
    std::uint64_t m_viajes = 0;
    std::uint64_t m_bytesAlCliente = 0;
    std::uint64_t m_conexionesAceptadas = 0;
    std::string m_cuentaEscrita;
};
