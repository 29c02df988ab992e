#pragma once
#include <Resultado.h>

#include <QString>

struct st_mysql;

// One administrative connection to a database of a test, straight through the client library:
// outside the program's counted, simulated and failing statements, with the server's own session
// settings. Raises std::runtime_error when it cannot connect or a statement fails.
class Administracion {
public:
    explicit Administracion(const QString& base);
    ~Administracion();
    Administracion(const Administracion&) = delete;
    Administracion& operator=(const Administracion&) = delete;

    hostlib::Resultado corre(const QString& sql) const;

private:
    st_mysql* m_mysql = nullptr;
};
