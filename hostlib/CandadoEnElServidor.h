#pragma once
#include <QString>

namespace hostlib {

class Enlace;

// A named lock kept by the server (GET_LOCK) for as long as the link that took it stays open: two
// runs on the same database, from any folder or machine, never work at once.
class CandadoEnElServidor {
public:
    enum class Estado { Tomado, Ocupado };
    // Waits up to segundos for the lock. On Ocupado, quien says which connection holds it ("la
    // conexión 12 desde caja1:50123, usuario lq, desde hace 30 s"). hostlib::Error when the server
    // cannot answer.
    static Estado toma(const Enlace& enlace, const QString& nombre, int segundos, QString* quien);
    // The lock's name for a host database: "LealtadQuirolan." and the name (hashed when too long).
    static QString nombre(const QString& base);
};

} // namespace hostlib
