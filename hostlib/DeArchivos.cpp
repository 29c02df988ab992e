#include "DeArchivos.h"

#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

namespace hostlib {

namespace {
DeArchivos::Abridor& abridor() {
    static DeArchivos::Abridor a;
    return a;
}
} // namespace

bool DeArchivos::HayArchivo(const QString& ruta) const {
    return !ruta.isEmpty() && QFileInfo(ruta).isFile();
}

void DeArchivos::AbreDocumento(const QString& ruta, qint64, qint64) const {
    if (abridor()) {
        abridor()(ruta);
        return;
    }
    // The path is one argument of its own, never part of a shell command.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {ruta}))
        qWarning("No se pudo abrir \"%s\" con xdg-open.", qUtf8Printable(ruta));
}

void DeArchivos::ponAbridor(Abridor a) {
    abridor() = std::move(a);
}

} // namespace hostlib
