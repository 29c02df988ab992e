#pragma once
#include <QDate>
#include <QLocale>
#include <QString>

namespace hostlib {

class Conexion;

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
// The same, for a column of a table: when the column's character set cannot hold the locale's
// abbreviation (a latin1 column and "12月", "Şub", "paź"), the Spanish (Mexico) one, which every
// character set the host uses holds, so that storing the marker never fails nor turns into "?".
QString formatoMarcador(const QDate& fecha, Conexion& cnn, const QString& tabla, const QString& columna,
                        const QLocale& locale = QLocale());

} // namespace Fechas
} // namespace hostlib
