#pragma once
#include <CosturasDePrueba.h>

// Batches of `filas` rows or more go by load while this lives; the program's own threshold comes
// back however the test ends, an assertion that returns early included.
class CargaDesde {
public:
    explicit CargaDesde(qsizetype filas) { hostlib::CosturasDePrueba::ponFilasParaCargar(filas); }
    ~CargaDesde() { hostlib::CosturasDePrueba::ponFilasParaCargar(hostlib::CosturasDePrueba::kFilasParaCargar); }
    CargaDesde(const CargaDesde&) = delete;
    CargaDesde& operator=(const CargaDesde&) = delete;
};
