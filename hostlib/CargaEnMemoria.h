#pragma once
#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>

struct st_mysql;

namespace hostlib {

// Rows handed to the server by LOAD DATA LOCAL INFILE straight from memory: no file on disk. The
// server names the file it wants, and a server may name any file of the client's; this answers
// only the name the program's own statement gave, only while that statement runs, and only with
// the rows the program put there. Every other request gets nothing.
class CargaEnMemoria {
public:
    // The name the statement gives for its rows.
    static constexpr const char* kNombre = "lq-filas-en-memoria";

    // Appends the next piece of the rows to the buffer it is given; false once there is none. It
    // is called while the server takes the pieces before, so the rows are written as they travel
    // and never sit in memory whole.
    using Fuente = std::function<bool(QByteArray&)>;

    // Before the link opens: lets the link take such statements, through this object only.
    void instala(st_mysql* mysql);
    // The rows for the next statement, or nullptr once it has run.
    void pon(const Fuente* fuente);
    // What the source raised while the statement ran (it is then cut short); rethrown by the caller.
    std::exception_ptr falla() const { return m_falla; }

private:
    static int inicia(void** estado, const char* archivo, void* propio);
    static int lee(void* estado, char* destino, unsigned int largo);
    static void termina(void* estado);
    static int error(void* estado, char* mensaje, unsigned int largo);

    const Fuente* m_fuente = nullptr;
    bool m_agotada = false;
    QByteArray m_pieza;
    qsizetype m_enviado = 0;
    std::exception_ptr m_falla;
    QByteArray m_error;
};

} // namespace hostlib
