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

    // Authenticated encryption with the installation's key (created by the first Encripta,
    // owner-only). The enciphered form starts with a marker; DesEncripta returns a text without it
    // unchanged, and raises hostlib::Error for a tampered or undecipherable value (the message
    // names the key file; the caller adds where the value was stored).
    QString Encripta(const QString& texto) const;
    QString DesEncripta(const QString& texto) const;
    // True when the text already carries the marker of the enciphered form.
    static bool EstaCifrado(const QString& texto);

    // Where the key lives; by default "LealtadQuirolan.key" in the current directory. A key made
    // for a file that others read (the host's own settings) takes that file's owner, group and read
    // permissions from modelo, so that every account that reads the file can read its values.
    void ponArchivoClave(const QString& ruta, const QString& modelo = {}) {
        m_archivoClave = ruta;
        m_modeloClave = modelo;
    }
    QString archivoClave() const;

private:
    QByteArray clave(bool crear) const;
    QString m_archivoClave;
    QString m_modeloClave;
};

// Escapes a text for use inside a single-quoted MySQL literal (without adding the quotes).
QString escapaLiteral(const QString& texto);

} // namespace hostlib
