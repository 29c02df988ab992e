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

    // The installation's settings file found by BuscarRegistroMCW, and the section of its keys.
    QString archivo() const { return m_archivo; }
    static QString seccion() { return QStringLiteral("Mesaclara Premium"); }
    // The key for the values this program stores in the installation's settings: kept with the
    // installation, beside its settings file, so that every program folder that uses the
    // installation reads them (a program folder's own key is that folder's alone).
    QString archivoClave() const;

private:
    QString m_archivo;
};

} // namespace hostlib
