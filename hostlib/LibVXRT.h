#pragma once
#include "Objeto.h"

#include <QString>

namespace hostlib {

// "vxmc5.libVXRT": settings files in the Windows INI form, and text-to-number conversion.
class LibVXRT : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.libVXRT"); }

    // The value of key in section, empty when the file, section or key is missing. Section and
    // key names match without regard to case; UTF-8 and Windows-1252 files are both read.
    QString LeeIni(const QString& section, const QString& key, const QString& file) const;
    // Sets key in section, creating what is missing; every other line and comment is kept.
    // The file is replaced atomically and left readable by its owner only.
    // False (and nothing changed) when the file cannot be written.
    bool EscribeIni(const QString& section, const QString& key, const QString& value, const QString& file) const;

    // The leading number of the text (blanks skipped, point as decimal separator), 0 when none.
    double vxVal(const QString& text) const;
};

} // namespace hostlib
