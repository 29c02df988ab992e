/*
 * Maps a ProgID to the factory of the matching host object. CreaObjeto in the header calls
 * CreateObject and then checks that the result is of the class asked for.
 */
#include "Objeto.h"

#include "BasesDD.h"
#include "DeArchivos.h"
#include "DelRegistro.h"
#include "Error.h"
#include "LibVXRT.h"
#include "Movimientos.h"
#include "Utilerias.h"

#include <functional>
#include <utility>

namespace hostlib {

std::shared_ptr<Objeto> CreateObject(const QString& progId) {
    using Fabrica = std::function<std::shared_ptr<Objeto>()>;
    // Built once, on the first call; each factory makes a fresh object, so every call returns a
    // new instance, not one shared with earlier callers.
    static const std::pair<const char*, Fabrica> registrados[] = {
        {"vxmc5.libVXRT", [] { return std::make_shared<LibVXRT>(); }},
        {"vxmc5.BasesDD", [] { return std::make_shared<BasesDD>(); }},
        {"vxmc5.DeAyudaMC", [] { return std::make_shared<DeAyudaMC>(); }},
        {"vxmc5.deArchivos", [] { return std::make_shared<DeArchivos>(); }},
        {"vxmc5.DeEquipo", [] { return std::make_shared<DeEquipo>(); }},
        {"vxmc5.DeMonedas", [] { return std::make_shared<DeMonedas>(); }},
        {"vxmc5.DelRegistro", [] { return std::make_shared<DelRegistro>(); }},
        {"vxmc5.Utilerias", [] { return std::make_shared<Utilerias>(); }},
        {"vxmc5.Movimientos", [] { return std::make_shared<Movimientos>(); }},
    };
    // ProgIDs are matched without regard to case, as the system's object registry does.
    const QString buscado = progId.trimmed();
    // Because of the trim, " VXMC5.BASESDD " still finds BasesDD; the first match in table order
    // wins.
    for (const auto& [nombre, fabrica] : registrados)
        if (buscado.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
            return fabrica();
    // The message quotes progId as given, before trimming.
    throw Error(QStringLiteral("No se puede crear el objeto \"%1\": no hay un componente registrado con ese nombre")
                    .arg(progId));
}

} // namespace hostlib
