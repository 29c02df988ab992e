#pragma once
#include "Objeto.h"

#include <QList>
#include <QPair>
#include <QString>

namespace hostlib {

// "vxmc5.libVXRT": settings files in the Windows INI form, and text-to-number conversion.
class LibVXRT : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.libVXRT"); }

    // The value of key in section, empty when the file, section or key is missing. Section and
    // key names match without regard to case. Each line is read as UTF-8 when it is UTF-8 and as
    // Windows-1252 otherwise, so a file edited by both kinds of editor keeps its sections. Blanks
    // around a value count only when it is written between double quotes, as Windows reads it.
    QString LeeIni(const QString& section, const QString& key, const QString& file) const;
    // Sets key in section, creating what is missing. Only the key's line changes (or one is
    // added): every other byte, the file's encoding, line ends and mode stay as they were. A value
    // with blanks at either end is written between double quotes so that it reads back whole.
    // The file is replaced atomically, never through a symbolic link; a new file is owner-only.
    // False (nothing changed, the cause in ultimoError) when the file cannot be written.
    bool EscribeIni(const QString& section, const QString& key, const QString& value, const QString& file) const;
    // Several keys of one section in one atomic rewrite: all of them change, or none.
    bool EscribeClavesIni(const QString& section, const QList<QPair<QString, QString>>& claves,
                          const QString& file) const;
    // The keys of a section with their values, in the file's order (the first of a repeated key).
    QList<QPair<QString, QString>> LeeSeccionIni(const QString& section, const QString& file) const;
    // Removes key from section (every line of it, so that it does not read back), every other byte
    // left as it was, in one atomic rewrite. *habia tells whether it was there (nothing is written
    // otherwise). False (nothing changed, the cause in ultimoError) when the file cannot be written.
    bool BorraClaveIni(const QString& section, const QString& key, const QString& file, bool* habia = nullptr) const;
    // While a simulation is active none of the three above writes: each returns false with the
    // reason in ultimoError.

    // Why these keys cannot be written to section (a line break, a "]" or "=" in the wrong place),
    // empty when they can.
    static QString PorQueNoCabe(const QString& section, const QList<QPair<QString, QString>>& claves);
    // Why the last write failed.
    QString ultimoError() const { return m_ultimoError; }

    // Why the file cannot be used as a settings file: it exists but cannot be read, or it is not
    // text (a UTF-16 file, for one). Empty when it is missing or usable.
    QString problemaDe(const QString& file) const;

    // The leading number of the text (blanks skipped, point as decimal separator), 0 when none.
    double vxVal(const QString& text) const;

private:
    mutable QString m_ultimoError;
};

} // namespace hostlib
