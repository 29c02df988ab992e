#pragma once
#include "modComun.h"

#include <QStringList>

// "--probar-conexion": the start-up with nothing written (as in a simulation), then both databases
// opened with the stored settings. For each, what the link reached: server, version, database,
// account and whether it is encrypted; or why it did not open. Never a password.
class PruebaDeConexion {
public:
    explicit PruebaDeConexion(modComun& comun) : m_comun(comun) {}

    // 0 when both databases opened, 1 otherwise. The lines it prints are in lineas().
    int ejecuta();
    const QStringList& lineas() const { return m_lineas; }

private:
    bool prueba(const QString& cual, hostlib::BasesDD& bdd);

    modComun& m_comun;
    QStringList m_lineas;
};
