#pragma once
#include <Valor.h>

#include <QString>

// An amount as the tickets' reasons show it, "##,###,##0.00": thousands grouped with commas and
// always two decimals, rounded half away from zero. Works on the exact decimal text, so 0.005
// becomes "0.01" and no binary fraction creeps in. A value that is not a number raises
// hostlib::Error.
QString FormatoImporte(const hostlib::Valor& importe);
