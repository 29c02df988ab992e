#pragma once
#include "Objeto.h"

#include <QByteArray>
#include <QString>

namespace hostlib {

// "vxmc5.Utilerias": placeholder completion for SQL texts, and the enciphering of stored credentials.
class Utilerias : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.Utilerias"); }

    // The template with "XXX" replaced by the value. Every template puts XXX inside a quoted
    // SQL literal, so the value is escaped for one: no quote or backslash can end the literal.
    QString CambXXX(const QString& plantilla, const QString& valor) const;

    // Authenticated encryption with the installation's key (created on first use, owner-only).
    // The enciphered form starts with a marker; DesEncripta returns a text without it unchanged,
    // and raises hostlib::Error for a tampered or undecipherable value.
    QString Encripta(const QString& texto) const;
    QString DesEncripta(const QString& texto) const;

    // Where the key lives; by default "LealtadQuirolan.key" in the current directory.
    void ponArchivoClave(const QString& ruta) { m_archivoClave = ruta; }
    QString archivoClave() const;

private:
    QByteArray clave() const;
    QString m_archivoClave;
};

// Escapes a text for use inside a single-quoted MySQL literal (without adding the quotes).
QString escapaLiteral(const QString& texto);

} // namespace hostlib
