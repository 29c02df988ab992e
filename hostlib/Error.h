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

// The host database's run lock is held by another connection: another run of the program (from
// any folder or machine) is working on the same database. Raised by BasesDD::AbrirBdD before the
// job has done anything; the run is refused, not failed.
class Ocupado : public Error {
public:
    using Error::Error;
};

} // namespace hostlib
