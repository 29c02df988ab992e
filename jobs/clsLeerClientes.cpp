#include "clsLeerClientes.h"

void clsLeerClientes::LeerClientes() {}
void clsLeerClientes::ActualizarTarjetas() {}
