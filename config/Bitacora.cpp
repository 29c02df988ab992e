#include "Bitacora.h"

#include <ArchivoSeguro.h>

#include <QDateTime>
#include <QTextStream>

#include <cstdio>

Bitacora::Bitacora(const QString& ruta) : m_ruta(ruta) {}

void Bitacora::registra(const QString& linea) {
    const QString texto = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + linea;
    QMutexLocker cerrado(&m_mutex);
    if (m_eco) {
        std::fputs(texto.toLocal8Bit().constData(), m_salida);
        std::fputc('\n', m_salida);
        std::fflush(m_salida);
    }
    if (!m_ruta.isEmpty())
        escribe(texto);
    if (alRegistrar)
        alRegistrar(linea);
}

void Bitacora::escribe(const QString& texto) {
    // Opened per line so that a crash never loses what was logged before it; created owner-only
    // from the start, never through a symbolic link. A log that cannot be written (a read-only
    // folder, a link) leaves the line on standard error, so that it is not lost, after one line
    // that says why.
    QString error;
    QFile archivo;
    if (!hostlib::ArchivoSeguro::abreSoloDelDueno(archivo, m_ruta, true, &error)) {
        if (m_falla.isEmpty()) {
            m_falla = error.isEmpty() ? QStringLiteral("no se pudo abrir") : error;
            const QString aviso = QStringLiteral("LealtadQuirolan: no se pudo escribir la bitácora %1 (%2); sus líneas "
                                                 "van solo a la salida de errores y la corrida terminará con error.")
                                      .arg(m_ruta, m_falla);
            std::fputs(aviso.toLocal8Bit().constData(), stderr);
            std::fputc('\n', stderr);
        }
        if (!m_eco) {
            std::fputs(texto.toLocal8Bit().constData(), stderr);
            std::fputc('\n', stderr);
        }
        return;
    }
    QTextStream(&archivo) << texto << '\n';
}
