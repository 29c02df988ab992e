#pragma once
#include <QDate>
#include <QLocale>
#include <QString>

namespace hostlib {

// Date markers are kept as text. They are written "dd/mmm/yyyy" with the locale's abbreviated
// month, or "yyyy-mm-dd" by GrabaDato, and must read back whatever the locale was.
namespace Fechas {

// Accepts "dd/mmm/yyyy" with Spanish or English month abbreviations (any case, with or
// without a dot) and "yyyy-mm-dd" (a time after it is ignored). Anything else raises
// hostlib::Error naming the key and the value.
QDate aFecha(const QString& texto, const QString& clave);

// "dd/mmm/yyyy" with the locale's abbreviated month name.
QString formatoMarcador(const QDate& fecha, const QLocale& locale = QLocale());

} // namespace Fechas
} // namespace hostlib
