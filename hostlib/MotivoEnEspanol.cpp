/*
 * Turns a client-library error number and its English text into a Spanish reason followed by that
 * text. razon picks the reason by number, and for connect and read failures asks esEspera whether
 * the text names a timeout, to choose between two wordings. de joins reason and text with ": ", or
 * returns the text alone when the number has no reason here.
 */
#include "MotivoEnEspanol.h"

namespace hostlib {

namespace {

// The system's error a connect or a read ends with when nobody answered (ETIMEDOUT), as the
// library puts it in its text: "(110)", "system error: 110", or "timed out"/"timeout".
bool esEspera(const QString& texto) {
    return texto.contains(QStringLiteral("(110)")) || texto.contains(QStringLiteral("error: 110")) ||
           texto.contains(QStringLiteral("timed out"), Qt::CaseInsensitive) ||
           texto.contains(QStringLiteral("timeout"), Qt::CaseInsensitive);
}

QString razon(int codigo, const QString& texto) {
    switch (codigo) {
    case 2002:
        // The library gives this number to a network connect that failed too, not only to the
        // local socket.
        if (texto.contains(QStringLiteral("socket"), Qt::CaseInsensitive))
            return QStringLiteral("no hay un servidor escuchando en ese socket local (¿está encendido el servidor "
                                  "de MariaDB/MySQL de esta máquina?)");
        // A 2002 whose text does not mention a socket goes on to 2003's wording, so a failed
        // network connect is described as one; for example, 2002 with a text holding "(110)" gets
        // the no-answer-in-time reason.
        [[fallthrough]];
    case 2003:
        return esEspera(texto) ? QStringLiteral("el servidor no contestó a tiempo al conectar (apagado, dirección "
                                                "equivocada, o un cortafuegos descarta la conexión)")
                               : QStringLiteral("no se pudo conectar con el servidor: no está encendido, el puerto "
                                                "no es ese o un cortafuegos rechaza la conexión");
    case 2005:
        return QStringLiteral("no se encontró ningún servidor con ese nombre (revise \"Servidor\" y el DNS de esta "
                              "máquina)");
    case 2006:
        return QStringLiteral("el servidor cerró la conexión (se reinició, la cortó por inactividad o algo entre "
                              "los dos la cortó)");
    case 2013:
        return esEspera(texto) ? QStringLiteral("el servidor dejó de contestar y se venció el tiempo de espera")
                               : QStringLiteral("se perdió la conexión con el servidor a media operación");
    case 2026:
        return QStringLiteral("no se pudo establecer la conexión cifrada (TLS)");
    case 1040:
        return QStringLiteral("el servidor ya tiene el máximo de conexiones");
    case 1044:
        return QStringLiteral("el usuario no tiene permiso sobre esa base de datos");
    case 1045:
        return QStringLiteral("el servidor rechazó el usuario o la contraseña (o no acepta a ese usuario desde "
                              "esta máquina)");
    case 1049:
        return QStringLiteral("esa base de datos no existe en el servidor (revise \"Base de datos\")");
    case 1205:
        return QStringLiteral("se venció la espera de un registro que otra conexión tenía bloqueado");
    // An empty reason makes de hand back the library's text unchanged.
    default:
        return {};
    }
}

} // namespace

QString MotivoEnEspanol::de(int codigo, const QString& texto) {
    const QString r = razon(codigo, texto);
    // For example, de(1049, "Unknown database 'x'") gives "esa base de datos no existe en el
    // servidor (revise \"Base de datos\"): Unknown database 'x'".
    return r.isEmpty() ? texto : r + QStringLiteral(": ") + texto;
}

} // namespace hostlib
