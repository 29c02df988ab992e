#pragma once
#include <QString>
#include <stdexcept>

namespace hostlib {

// Every failure of a component operation is raised as this error. The message says what failed
// and where (server, database, statement, key), never a password.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& mensaje) : std::runtime_error(mensaje.toStdString()), m_mensaje(mensaje) {}
    const QString& mensaje() const { return m_mensaje; }

private:
    QString m_mensaje;
};

} // namespace hostlib
