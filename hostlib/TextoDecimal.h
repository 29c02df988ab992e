#pragma once
#include <QString>
#include <QStringView>

#include <optional>

namespace hostlib {

// A decimal number as text, [+-]digits[.digits] or [+-].digits with ASCII digits only, split into
// its sign and its digits before and after the point; anything else (blanks included) is none.
// The one reading of a DECIMAL's exact text: Valor checks and compares it, the sales upload formats
// amounts from it, the points check adds them up, each rounding as it needs.
struct TextoDecimal {
    bool negativo = false;
    QStringView enteros;  // may be empty (".5")
    QStringView fraccion; // may be empty ("5", "5.")

    // The views point into texto, which must outlive the result.
    static std::optional<TextoDecimal> lee(QStringView texto);
};

} // namespace hostlib
