#include "CandadoDeCorrida.h"

#include <ArchivoSeguro.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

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
    m_motivo.clear();
    m_quitoSinDueno = false;
    // A link would have the lock read, judged stale and removed through it: not even looked into.
    if (hostlib::ArchivoSeguro::esEnlace(m_ruta))
        return Resultado::Enlace;
    if (m_archivo.tryLock(0)) {
        m_tomado = true;
        return Resultado::Tomado;
    }
    if (m_archivo.error() != QLockFile::LockFailedError) {
        m_motivo = m_archivo.error() == QLockFile::PermissionError
                       ? QStringLiteral("sin permiso de escritura en la carpeta")
                       : QStringLiteral("error al escribirlo");
        return Resultado::SinCandado;
    }
    qint64 pid = 0;
    QString equipo, programa;
    if (!m_archivo.getLockInfo(&pid, &equipo, &programa)) {
        if (!sinDuenoDesdeHaceRato())
            return Resultado::Ocupado;
        // removeStaleLockFile locks the file natively first: a run that has just put its own
        // lock in place of this one holds that lock, and its file is then left alone.
        if (m_archivo.removeStaleLockFile() && m_archivo.tryLock(0)) {
            m_tomado = true;
            m_quitoSinDueno = true;
            return Resultado::Tomado;
        }
        return Resultado::Ocupado;
    }
    m_quien = equipo.isEmpty() ? QStringLiteral(" (proceso %1)").arg(pid)
                               : QStringLiteral(" (proceso %1 en el equipo %2)").arg(pid).arg(equipo);
    if (!equipo.isEmpty() && !esDeEsteEquipo(equipo)) {
        const QDateTime desde = QFileInfo(m_ruta).lastModified();
        m_quien = QStringLiteral(" (proceso %1 en el equipo %2, desde %3)")
                      .arg(pid)
                      .arg(equipo, desde.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return Resultado::OtroEquipo;
    }
    return Resultado::Ocupado;
}

// Judged as QLockFile itself judges it: by the machine's id when the file and this machine have one,
// else by the name it writes (Windows' computer name, which Windows compares without case, and
// which is not the host name QSysInfo gives there: "VM" against "vm", or cut at 15 characters).
bool CandadoDeCorrida::esDeEsteEquipo(const QString& equipo) const {
    QFile f(m_ruta);
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QList<QByteArray> lineas = f.read(4096).split('\n');
        const QByteArray suyo = lineas.size() > 3 ? lineas[3].trimmed() : QByteArray();
        const QByteArray nuestro = QSysInfo::machineUniqueId();
        if (!suyo.isEmpty() && !nuestro.isEmpty())
            return suyo == nuestro;
    }
    return equipo.compare(nombreDeEsteEquipo(), Qt::CaseInsensitive) == 0;
}

QString CandadoDeCorrida::nombreDeEsteEquipo() {
#ifdef Q_OS_WIN
    return qEnvironmentVariable("COMPUTERNAME");
#else
    return QSysInfo::machineHostName();
#endif
}

bool CandadoDeCorrida::sinDuenoDesdeHaceRato() const {
    const QFileInfo info(m_ruta);
    if (!info.exists() || info.isSymLink())
        return false;
    const qint64 edad = info.lastModified().secsTo(QDateTime::currentDateTime());
    return edad > kSegundosSinDueno;
}

void CandadoDeCorrida::suelta() {
    if (!m_tomado)
        return;
    m_archivo.unlock();
    m_tomado = false;
}
