/*
 * Binds each runner to a job class built on the shared Entorno. Each lambda captures e by
 * reference, so e must outlive the returned Corredores. Each call builds a new object.
 */
#include "Corredores.h"

#include <clsCotejaPuntos.h>
#include <clsGrabaVentas.h>
#include <clsLeerClientes.h>
#include <clsPromociones.h>

Corredores Corredores::reales(Entorno& e) {
    Corredores c;
    c.EjecutaLeerClientes = [&e] { clsLeerClientes(e).LeerClientes(); };
    c.EjecutaGrabarVentas = [&e] { clsGrabaVentas(e).GrabarVentas(); };
    c.EjecutaLeerPromociones = [&e] { clsPromociones(e).LeerPromociones(); };
    c.EjecutaActualizarTarjetas = [&e] { clsLeerClientes(e).ActualizarTarjetas(); };
    c.Cotejar = [&e] { clsCotejaPuntos(e).Cotejar(); };
    c.PorcentajeDePuntos = [&e] { clsCotejaPuntos(e).PorcentajeDePuntos(); };
    return c;
}
