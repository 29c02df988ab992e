#include "Bitacora.h"

#include <QDateTime>
#include <QTextStream>

#include <cstdio>

Bitacora::Bitacora(const QString& ruta) : m_ruta(ruta) {}

void Bitacora::registra(const QString& linea)
{
    const QString texto = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + linea;
    if (m_eco) {
        std::fputs(texto.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    if (m_ruta.isEmpty())
        return;
    QFile archivo(m_ruta);
    const bool nuevo = !archivo.exists();
    // Opened per line so that a crash never loses what was logged before it.
    if (!archivo.open(QIODevice::Append | QIODevice::Text))
        return;
    if (nuevo)
        archivo.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QTextStream(&archivo) << texto << '\n';
}
