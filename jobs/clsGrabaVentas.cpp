#include "clsGrabaVentas.h"

void clsGrabaVentas::GrabarVentas() {}
void clsGrabaVentas::GrabaPuntosAdicionales(hostlib::Conexion&, hostlib::Recordset&) {}
bool clsGrabaVentas::EsNumerico(const QString&) { return true; }
