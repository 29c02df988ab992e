// lq_proxy --escucha PORT --destino HOST:PORT [--retardo MS] [--control FILE] [--corta-tras-bytes N]
//          [--congela-tras-bytes N] [--cuenta FILE]
#include "ProxyRetardo.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

// Prints the accepted form to standard error and ends the process with status 2; every malformed
// argument ends up here, before any relay exists.
[[noreturn]] void uso() {
    std::fprintf(stderr, "uso: lq_proxy --escucha PUERTO --destino HOST:PUERTO [--retardo MS] [--control ARCHIVO]"
                         " [--corta-tras-bytes N] [--congela-tras-bytes N] [--cuenta ARCHIVO]\n");
    std::exit(2);
}

// Accepts only a whole, non-negative decimal filling the text: "12ab" stops at 'a', "" leaves fin
// at the start, a value past long long sets errno.
long long numero(const char* texto) {
    char* fin = nullptr;
    errno = 0;
    long long n = std::strtoll(texto, &fin, 10);
    if (errno != 0 || fin == texto || *fin != '\0' || n < 0)
        uso();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to a connection the peer closed fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    ProxyRetardo::Opciones op;
    bool hayEscucha = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            uso();
        const char* valor = argv[++i];
        if (arg == "--escucha") {
            op.puertoEscucha = static_cast<int>(numero(valor));
            hayEscucha = true;
        } else if (arg == "--destino") {
            const std::string d = valor;
            // The last colon splits host from port, so a host holding colons keeps them; an empty
            // host (":5432") is refused.
            const auto dos = d.rfind(':');
            if (dos == std::string::npos || dos == 0)
                uso();
            op.hostDestino = d.substr(0, dos);
            op.puertoDestino = static_cast<int>(numero(d.c_str() + dos + 1));
        } else if (arg == "--retardo") {
            op.retardo = std::chrono::milliseconds(numero(valor));
        } else if (arg == "--control") {
            op.archivoControl = valor;
        } else if (arg == "--cuenta") {
            op.archivoCuenta = valor;
        } else if (arg == "--corta-tras-bytes") {
            op.cortaTrasBytes = static_cast<std::uint64_t>(numero(valor));
        } else if (arg == "--congela-tras-bytes") {
            // Sets the same byte limit as --corta-tras-bytes (the later of the two wins the count)
            // and marks it to hang; nothing clears that mark afterwards.
            op.cortaTrasBytes = static_cast<std::uint64_t>(numero(valor));
            op.congelaEnVezDeCortar = true;
        } else {
            uso();
        }
    }
    if (!hayEscucha || op.hostDestino.empty() || op.puertoDestino <= 0 || op.puertoEscucha > 65535)
        uso();
    try {
        ProxyRetardo proxy(op);
        const int puerto = proxy.escucha();
        std::printf("escuchando %d\n", puerto);
        // Flushed at once, so a process reading standard output through a pipe learns the port,
        // the only way with --escucha 0.
        std::fflush(stdout);
        proxy.atiende();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lq_proxy: %s\n", e.what());
        return 1;
    }
}
