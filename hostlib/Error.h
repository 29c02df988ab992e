#pragma once
#include <QString>
#include <stdexcept>

namespace hostlib {

// Every failure of a component operation is raised as this error. The message says what failed
// and where (server, database, statement, key), never a password.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& mensaje, bool rechazo = false, bool reintentable = false)
        : std::runtime_error(mensaje.toStdString()), m_mensaje(mensaje), m_rechazo(rechazo),
          m_reintentable(reintentable) {}
    const QString& mensaje() const { return m_mensaje; }
    // The server refused the statement for what it holds (a value, a key, a rule of the table)
    // and the link is still up: a fault of the rows sent, not of the link or of this program.
    bool rechazadaPorElServidor() const { return m_rechazo; }
    // The server undid the statement and asks for it again: a deadlock (which undoes the whole
    // transaction) or a lock wait that ran out. Outside a transaction the statement was already sent
    // again a few times; inside one it was not, and the caller may run the transaction again.
    bool reintentable() const { return m_reintentable; }

private:
    QString m_mensaje;
    bool m_rechazo = false;
    bool m_reintentable = false;
};

// The host database's run lock is held by another connection: another run of the program (from
// any folder or machine) is working on the same database. Raised by BasesDD::AbrirBdD before the
// job has done anything; the run is refused, not failed.
class Ocupado : public Error {
public:
    using Error::Error;
};

} // namespace hostlib
