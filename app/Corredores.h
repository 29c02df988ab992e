#pragma once
#include <Entorno.h>

#include <functional>

// The job runners of the main window: each creates a fresh job object, calls its one method and
// releases it. Kept as replaceable functions so that tests can see which runner ran without
// running real jobs.
struct Corredores {
    std::function<void()> EjecutaLeerClientes;
    std::function<void()> EjecutaGrabarVentas;
    std::function<void()> EjecutaLeerPromociones;
    std::function<void()> EjecutaActualizarTarjetas;
    std::function<void()> Cotejar;
    std::function<void()> PorcentajeDePuntos;

    static Corredores reales(Entorno& e);
};
