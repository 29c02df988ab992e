#pragma once
#include <QDate>
#include <QLocale>
#include <QString>

namespace hostlib {

// Date markers are kept as text. They are written "dd/mmm/yyyy" with the locale's abbreviated
// month, or "yyyy-mm-dd" by GrabaDato, and must read back whatever the locale was, on whatever
// machine reads them.
namespace Fechas {

// Accepts:
// - "d/mmm/yyyy" with the month as any locale abbreviates or names it ("12/dic./2025",
//   "12/12月/2025", "12/de des./2025"), in any case, with or without dots;
// - "d/m/yyyy" with a numeric month, day first as in the marker's own form ("05/01/2026" is
//   5 January);
// - "yyyy-m-d" (a time after a blank or a T is ignored) and "yyyy/m/d", year first.
// Day and month take one or two digits. Anything else raises hostlib::Error naming the key and
// the value.
QDate aFecha(const QString& texto, const QString& clave);

// "dd/mmm/yyyy" with the locale's abbreviated month name.
QString formatoMarcador(const QDate& fecha, const QLocale& locale = QLocale());

} // namespace Fechas
} // namespace hostlib
