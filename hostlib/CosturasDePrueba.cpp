/*
 * Keeps, for the whole process, a count of the statements sent to each database name and the
 * failures scheduled for each name. Both are guarded by one mutex. The row threshold is atomic and
 * is read without that mutex.
 */
#include "CosturasDePrueba.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace hostlib {

namespace {

// Jobs run on a thread of their own while tests and the window read the counts.
QMutex s_candado;
QHash<QString, qint64> s_enviadas;
QHash<QString, int> s_fallas;
std::atomic<qsizetype> s_filasParaCargar{CosturasDePrueba::kFilasParaCargar};

} // namespace

bool CosturasDePrueba::cuentaOFalla(const QString& base) {
    QMutexLocker candado(&s_candado);
    const auto falla = s_fallas.find(base);
    // With n = 3 scheduled, the first call takes it to 2 and the second to 1, and both are
    // counted. The third takes it to 0, so it fails, is not counted, and the entry is removed.
    if (falla != s_fallas.end() && --falla.value() <= 0) {
        s_fallas.erase(falla);
        return true;
    }
    ++s_enviadas[base];
    return false;
}

qint64 CosturasDePrueba::sentenciasEnviadas(const QString& base) {
    QMutexLocker candado(&s_candado);
    return s_enviadas.value(base);
}

void CosturasDePrueba::reiniciaCuentas() {
    QMutexLocker candado(&s_candado);
    // Only the counts are cleared. Scheduled failures stay until quitaFallas.
    s_enviadas.clear();
}

void CosturasDePrueba::fallaEnSentencia(const QString& base, int n) {
    QMutexLocker candado(&s_candado);
    if (n <= 0)
        s_fallas.remove(base);
    else
        s_fallas.insert(base, n);
}

void CosturasDePrueba::quitaFallas() {
    QMutexLocker candado(&s_candado);
    s_fallas.clear();
}

qsizetype CosturasDePrueba::filasParaCargar() {
    return s_filasParaCargar;
}

void CosturasDePrueba::ponFilasParaCargar(qsizetype filas) {
    s_filasParaCargar = filas;
}

} // namespace hostlib
