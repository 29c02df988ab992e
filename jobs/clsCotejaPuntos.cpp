#include "clsCotejaPuntos.h"

void clsCotejaPuntos::Cotejar() {}
void clsCotejaPuntos::PorcentajeDePuntos() {}
