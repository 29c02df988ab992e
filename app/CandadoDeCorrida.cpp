#include "CandadoDeCorrida.h"

#include <QDir>

CandadoDeCorrida::CandadoDeCorrida(const QString& carpeta)
    : m_ruta(QDir(carpeta).filePath(nombreDeArchivo())), m_archivo(m_ruta) {
    // 0: only the holder's process id decides whether a lock is stale. Any age limit would let a
    // second run in beside a long job that is still alive.
    m_archivo.setStaleLockTime(0);
}

CandadoDeCorrida::Resultado CandadoDeCorrida::toma() {
    if (m_tomado)
        return Resultado::Tomado;
    m_quien.clear();
    if (m_archivo.tryLock(0)) {
        m_tomado = true;
        return Resultado::Tomado;
    }
    if (m_archivo.error() != QLockFile::LockFailedError)
        return Resultado::SinCandado;
    qint64 pid = 0;
    QString equipo, programa;
    if (m_archivo.getLockInfo(&pid, &equipo, &programa))
        m_quien = equipo.isEmpty() ? QStringLiteral(" (proceso %1)").arg(pid)
                                   : QStringLiteral(" (proceso %1 en el equipo %2)").arg(pid).arg(equipo);
    return Resultado::Ocupado;
}

void CandadoDeCorrida::suelta() {
    if (!m_tomado)
        return;
    m_archivo.unlock();
    m_tomado = false;
}
