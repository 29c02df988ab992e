#pragma once
#include "Objeto.h"

#include <QString>
#include <functional>

namespace hostlib {

// "vxmc5.deArchivos": files.
class DeArchivos : public Objeto {
public:
    QString progId() const override { return QStringLiteral("vxmc5.deArchivos"); }

    bool HayArchivo(const QString& ruta) const;
    // Opens the file with the desktop's associated program; the numeric arguments are accepted
    // for the callers' sake and have no effect here.
    void AbreDocumento(const QString& ruta, qint64 a = 0, qint64 b = 0) const;

    // The window gives the desktop's opener; tests replace it to see what would have been opened.
    using Abridor = std::function<void(const QString&)>;
    static void ponAbridor(Abridor abridor);
};

} // namespace hostlib
