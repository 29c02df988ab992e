#include "Bitacora.h"

#include <QDateTime>
#include <QTextStream>

#include <cstdio>

Bitacora::Bitacora(const QString& ruta) : m_ruta(ruta) {}

void Bitacora::registra(const QString& linea) {
    const QString texto = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + linea;
    if (m_eco) {
        std::fputs(texto.toLocal8Bit().constData(), stderr);
        std::fputc('\n', stderr);
    }
    if (m_ruta.isEmpty())
        return;
    QFile archivo(m_ruta);
    // Opened per line so that a crash never loses what was logged before it. A new log is created
    // owner-only from the start, not opened up and closed afterwards.
    if (!archivo.open(QIODevice::Append | QIODevice::Text, QFile::ReadOwner | QFile::WriteOwner))
        return;
    if (!m_permisosRevisados) {
        // A log from an older version, or copied, may be readable by others.
        m_permisosRevisados = true;
        constexpr QFile::Permissions kAjenos = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions actuales = archivo.permissions();
        if (actuales & kAjenos)
            archivo.setPermissions(actuales & ~kAjenos);
    }
    QTextStream(&archivo) << texto << '\n';
}
