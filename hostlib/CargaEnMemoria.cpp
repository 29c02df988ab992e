/*
 * Feeds LOAD DATA LOCAL INFILE from memory rather than from a file. instala enables local infile
 * and registers the four static callbacks, with this object as their state. pon sets the Fuente
 * before each statement. The library then calls inicia, lee until it returns 0, termina, and error
 * when a callback failed. An exception from the Fuente is kept in m_falla for the caller.
 */
#include "CargaEnMemoria.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>

namespace hostlib {

void CargaEnMemoria::instala(st_mysql* mysql) {
    const unsigned si = 1;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &si);
    // Replaces the library's own handler, which would open the file the server names.
    mysql_set_local_infile_handler(mysql, &CargaEnMemoria::inicia, &CargaEnMemoria::lee, &CargaEnMemoria::termina,
                                   &CargaEnMemoria::error, this);
}

// Resets the piece state so that each load starts with nothing pending.
void CargaEnMemoria::pon(const Fuente* fuente) {
    m_fuente = fuente;
    m_agotada = false;
    m_pieza.clear();
    m_enviado = 0;
    m_falla = nullptr;
}

int CargaEnMemoria::inicia(void** estado, const char* archivo, void* propio) {
    auto* c = static_cast<CargaEnMemoria*>(propio);
    *estado = c;
    // Only the agreed name kNombre is served, and only while a Fuente is set.
    if (!c->m_fuente || !archivo || std::strcmp(archivo, kNombre) != 0) {
        c->m_error = QByteArrayLiteral("el servidor pidió un archivo que esta conexión no envía");
        return 1;
    }
    return 0;
}

int CargaEnMemoria::lee(void* estado, char* destino, unsigned int largo) {
    auto* c = static_cast<CargaEnMemoria*>(estado);
    if (!c->m_fuente)
        return -1;
    // Nothing may leave a callback of the client library: the error waits for the caller.
    try {
        // Skips empty pieces. A 10-byte piece read with largo 4 gives 4, 4 and 2 bytes, then the
        // next piece; once the source is exhausted, 0 ends the load.
        while (c->m_enviado == c->m_pieza.size() && !c->m_agotada) {
            c->m_pieza.clear();
            c->m_enviado = 0;
            c->m_agotada = !(*c->m_fuente)(c->m_pieza);
        }
    } catch (...) {
        c->m_falla = std::current_exception();
        c->m_error = QByteArrayLiteral("no se pudieron escribir las filas");
        return -1;
    }
    const qsizetype n = std::min<qsizetype>(largo, c->m_pieza.size() - c->m_enviado);
    std::memcpy(destino, c->m_pieza.constData() + c->m_enviado, size_t(n));
    c->m_enviado += n;
    return int(n);
}

void CargaEnMemoria::termina(void*) {}

int CargaEnMemoria::error(void* estado, char* mensaje, unsigned int largo) {
    const auto* c = static_cast<CargaEnMemoria*>(estado);
    if (largo > 0) {
        // largo - 1 leaves room for the terminating zero; a longer message is cut short.
        const size_t n = std::min<size_t>(largo - 1, size_t(c->m_error.size()));
        std::memcpy(mensaje, c->m_error.constData(), n);
        mensaje[n] = '\0';
    }
    return 2000; // CR_UNKNOWN_ERROR: the statement fails, the link stays usable
}

} // namespace hostlib
