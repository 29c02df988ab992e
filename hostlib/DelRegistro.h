#pragma once
#include "Objeto.h"

#include <QString>

namespace hostlib {

// "vxmc5.DelRegistro": the host POS installation's stored data. A folder is an installation
// when it holds the host's "Mesaclara.ini"; its section "Mesaclara Premium" keeps the keys
// "servidor", "MySQLServer", "MySQLPuerto", "MySQLUsuario", "MySQLPassword".
class DelRegistro : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.DelRegistro"); }

    // Empty when path is not an installation; otherwise the path of its settings file, and
    // DatosMCW/GuardaDatosMCW address that installation from then on.
    QString BuscarRegistroMCW(QString& path);
    QString DatosMCW(const QString& key) const;
    void GuardaDatosMCW(const QString& key, const QString& value);

private:
    QString m_archivo;
};

} // namespace hostlib
