#include "DeArchivos.h"

#include <QFileInfo>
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
    // Only a window opens documents, and it provides the opener.
    qWarning("No hay escritorio para abrir \"%s\".", qUtf8Printable(ruta));
}

void DeArchivos::ponAbridor(Abridor a) {
    abridor() = std::move(a);
}

} // namespace hostlib
