/*
 * Parses the program's arguments and finds the unattended switches in them. opciones sorts the
 * arguments into "--" options and the remaining words, and joins those words into the line that
 * interruptores searches. pendientes and resumen both build on interruptores, so both inherit its
 * fixed order /c, /v, /p. Problems with the arguments come back as text in Opciones::error rather
 * than as exceptions. ayuda and version return fixed text; the help wraps a paragraph that differs
 * by platform in two shared literals.
 */
#include "LineaDeComandos.h"

#include "Captions.h"

QList<LineaDeComandos::Interruptor> LineaDeComandos::interruptores(const QString& linea) {
    // The loop walks this table, so the table's order sets the result's order, not the line's: "/p
    // /c" yields /c then /p. The table is static, so it is built once, on the first call.
    static const QList<Interruptor> todos = {
        {QStringLiteral("/c"), Captions::cmdLeerCtes, &Corredores::EjecutaLeerClientes},
        {QStringLiteral("/v"), Captions::cmdGrabarVtas, &Corredores::EjecutaGrabarVentas},
        {QStringLiteral("/p"), Captions::cmdLeerPromociones, &Corredores::EjecutaLeerPromociones},
    };
    // Lower-casing the line is enough only because every key is lower-case: "/V" becomes "/v" and
    // matches. contains is a plain substring search, so "/c/v" holds both /c and /v.
    const QString minusculas = linea.toLower();
    QList<Interruptor> encontrados;
    // Each key is tested once, so a switch appears at most once however often it is typed: "/c /c
    // /v" gives /c, /v.
    for (const Interruptor& i : todos)
        if (minusculas.contains(i.clave))
            encontrados.append(i);
    return encontrados;
}

// The result follows the table order of interruptores, not the order in which the user typed the
// switches.
QStringList LineaDeComandos::pendientes(const QString& linea, const QString& desde) {
    QStringList captions;
    bool alcanzado = false;
    for (const Interruptor& i : interruptores(linea)) {
        // Once a caption equals desde, alcanzado stays true, so that switch and every later one
        // are kept. With "/p /c /v" and desde set to the /v caption, the result is the /v and /p
        // captions. A desde that matches no switch in the line gives an empty list.
        alcanzado = alcanzado || i.caption == desde;
        if (alcanzado)
            captions << i.caption;
    }
    return captions;
}

QString LineaDeComandos::resumen(const QString& linea) {
    QStringList claves;
    for (const Interruptor& i : interruptores(linea))
        claves.append(i.clave);
    // An empty line, or one with no switch, gives "ninguno"; otherwise the keys in table order, as
    // in "/c /p".
    return claves.isEmpty() ? QStringLiteral("ninguno") : claves.join(QLatin1Char(' '));
}

LineaDeComandos::Opciones LineaDeComandos::opciones(const QStringList& argumentos) {
    // Options are matched exactly and case-sensitively, unlike the switches, so "--Carpeta" falls
    // to the unknown-option branch.
    static const QString carpeta = QStringLiteral("--carpeta");
    Opciones o;
    QStringList resto;
    for (qsizetype i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos.at(i);
        if (a == carpeta) {
            // A missing or empty value sets the error. The empty value is not skipped here, so it
            // is looked at again on the next pass as a word of its own.
            if (i + 1 >= argumentos.size() || argumentos.at(i + 1).isEmpty()) {
                o.error = QStringLiteral("--carpeta necesita el nombre de una carpeta");
                continue;
            }
            // The pre-increment consumes the value, so a folder such as "/var/lib" never reaches
            // resto, where it would count as the switch /v.
            o.carpeta = argumentos.at(++i);
        } else if (a.startsWith(carpeta + QLatin1Char('='))) {
            // The text after "=" is the folder: "--carpeta=" leaves it empty and sets the error
            // below, and "--carpeta=/srv/x" gives "/srv/x".
            o.carpeta = a.mid(carpeta.size() + 1);
            if (o.carpeta.isEmpty())
                o.error = QStringLiteral("--carpeta necesita el nombre de una carpeta");
        } else if (a == QStringLiteral("--simular")) {
            // A repeated flag only sets the same field to true again, so it is not an error.
            o.simular = true;
        } else if (a == QStringLiteral("--probar-conexion")) {
            o.probarConexion = true;
        } else if (a == QStringLiteral("--estado")) {
            o.estado = true;
        } else if (a == QStringLiteral("--json")) {
            o.json = true;
        } else if (a == QStringLiteral("--abandona-fila") || a == QStringLiteral("--retoma-fila")) {
            // The table is one word of the log line; the key may be anything, quoted.
            if (i + 2 >= argumentos.size() || argumentos.at(i + 1).isEmpty() ||
                argumentos.at(i + 1).startsWith(QStringLiteral("--")) || argumentos.at(i + 2).isEmpty()) {
                // This needs two more arguments. The table must be non-empty and not start with
                // "--", while the key only has to be non-empty. The break stops parsing, so later
                // arguments are neither checked nor added to the line. Example: "--abandona-fila
                // tickets" alone fails because i + 2 equals the size.
                o.error = QStringLiteral("%1 necesita la tabla y la llave de la fila, como las nombra la bitácora: "
                                         "%1 tickets \"Venta 1001\" (vea --help)")
                              .arg(a);
                break;
            }
            // A second row option sets this error but still goes on, so the later option's kind,
            // table and key replace the first.
            if (o.fila != Opciones::Fila::Ninguna)
                o.error = QStringLiteral("una sola fila por vez: --abandona-fila o --retoma-fila, una vez");
            o.fila = a == QStringLiteral("--abandona-fila") ? Opciones::Fila::Abandona : Opciones::Fila::Retoma;
            // Both pre-increments consume the table and the key, so the loop resumes after them
            // and a key such as "Venta /v 1" is never searched for switches.
            o.tabla = argumentos.at(++i);
            o.llave = argumentos.at(++i);
        } else if (a.startsWith(QStringLiteral("--"))) {
            // Parsing continues after an unknown option. Each error overwrites the one before, so
            // the last problem in the arguments is the one reported.
            o.error = QStringLiteral("opción desconocida: %1 (vea --help)").arg(a);
        } else {
            // Words that are not options are kept in order; a quoted argument that contains spaces
            // stays one word here.
            resto.append(a);
        }
    }
    // The joined words are the text interruptores searches; with no words the line is empty and no
    // switch is found.
    o.linea = resto.join(QLatin1Char(' '));
    // These checks of combinations run only while no error has been found, so an error from the
    // loop is never replaced by one of these.
    if (o.error.isEmpty() && o.fila != Opciones::Fila::Ninguna &&
        (!o.linea.isEmpty() || o.simular || o.probarConexion))
        o.error = QStringLiteral("--abandona-fila y --retoma-fila van solas (con --carpeta, si acaso): sin "
                                 "interruptores, --simular ni --probar-conexion, y la llave entre comillas");
    // --json on its own is refused even with no other option; it only changes how --estado
    // answers.
    if (o.error.isEmpty() && o.json && !o.estado)
        o.error = QStringLiteral("--json va con --estado (vea --help)");
    // --estado may still come with --carpeta and --json. A switch, --simular, --probar-conexion or
    // a row option makes it an error, and this check runs after the --json check.
    if (o.error.isEmpty() && o.estado &&
        (!o.linea.isEmpty() || o.simular || o.probarConexion || o.fila != Opciones::Fila::Ninguna))
        o.error = QStringLiteral("--estado va solo (con --carpeta y --json, si acaso): sin interruptores, --simular, "
                                 "--probar-conexion ni --abandona-fila");
    return o;
}

QString LineaDeComandos::version() {
    // LQ_VERSION must expand to a string literal, because it is joined to the text at compile time
    // by placing literals side by side.
    return QStringLiteral("LealtadQuirolan " LQ_VERSION);
}

namespace {

// Where the window can open differs: Windows always has a desktop.
QString sobreLaPantalla() {
#ifdef Q_OS_WIN
    // On Windows the paragraph speaks of the console companion; on other platforms it explains
    // when jobs run without a window.
    return QStringLiteral(
        "En Windows siempre hay escritorio: con interruptores los trabajos corren en la ventana sin\n"
        "preguntar nada. En el símbolo del sistema use LealtadQuirolan-consola.exe, de la misma carpeta:\n"
        "acepta lo mismo, espera a que el programa termine, muestra lo que escribe y termina con su estado\n"
        "(LealtadQuirolan-consola --help, LealtadQuirolan-consola --probar-conexion).\n");
#else
    return QStringLiteral(
        "Sin pantalla (sin DISPLAY ni WAYLAND_DISPLAY ni QT_QPA_PLATFORM) los trabajos corren sin ventana;\n"
        "entonces se necesita al menos un interruptor. Si DISPLAY nombra un servidor X que no responde, con\n"
        "interruptores se corre sin ventana (la bitácora lo dice) y sin ellos se termina con estado 1.\n");
#endif
}

} // namespace

QString LineaDeComandos::ayuda() {
    // The help is three literals joined at run time, with the platform paragraph between them.
    // Nothing is passed through arg, so "%ProgramData%" is printed exactly as written.
    return QStringLiteral(
        "Uso: LealtadQuirolan [--carpeta CARPETA] [--simular] [/c] [/v] [/p]\n"
        "     LealtadQuirolan [--carpeta CARPETA] --probar-conexion\n"
        "     LealtadQuirolan [--carpeta CARPETA] --estado [--json]\n"
        "     LealtadQuirolan [--carpeta CARPETA] --abandona-fila TABLA \"LLAVE\" | --retoma-fila TABLA \"LLAVE\"\n"
        "     LealtadQuirolan --help | --version\n"
        "\n"
        "Programa de Lealtad, Quirolan: mantiene los datos de lealtad de Mesaclara Premium al día con la\n"
        "plataforma de Quirolan.\n"
        "\n"
        "Sin interruptores abre la ventana del programa. Con ellos ejecuta los trabajos sin preguntar nada\n"
        "y se cierra al terminar:\n"
        "  /c   Leer clientes: copia los clientes nuevos de la plataforma hacia Mesaclara\n"
        "  /v   Grabar ventas: sube las ventas y baja los movimientos adicionales de puntos\n"
        "  /p   Leer promociones: baja las promociones de la plataforma hacia Mesaclara\n"
        "Los interruptores se buscan en cualquier parte de la línea de comandos (fuera de las opciones\n"
        "--), sin distinguir mayúsculas, y siempre se ejecutan en el orden /c, /v, /p.\n"
        "\n") + sobreLaPantalla() + QStringLiteral(
        "\n"
        "  --carpeta CARPETA   la carpeta de datos (se crea si no existe, sólo para su dueño)\n"
        "  --simular           con /c, /v o /p: lee las dos bases, ejecuta los trabajos dentro de una\n"
        "                      transacción que al final se deshace y dice en la salida estándar qué\n"
        "                      insertaría, actualizaría, omitiría y subiría y qué marcadores moverían;\n"
        "                      no escribe nada en ninguna base ni archivo (ni la bitácora). Cada trabajo\n"
        "                      se simula por sí solo: /v no ve los clientes que /c habría insertado.\n"
        "  --probar-conexion   abre las dos bases con la configuración guardada y dice de cada una\n"
        "                      servidor, versión, base, usuario y si el enlace va cifrado; estado 0 si\n"
        "                      las dos abrieron, 1 si no (con el motivo). No escribe nada.\n"
        "  --abandona-fila TABLA \"LLAVE\"\n"
        "                      da por perdida una fila omitida que nunca se podrá guardar, con la tabla y la\n"
        "                      llave como las nombra la bitácora (\"fila omitida de tickets (Venta 1001)\" se\n"
        "                      abandona con --abandona-fila tickets \"Venta 1001\"): la anota en la sección\n"
        "                      [Filas abandonadas] de LealtadQuirolan.ini con la fecha y la hora, lo dice en la\n"
        "                      bitácora y termina con estado 0, sin abrir ninguna base de datos. Las corridas\n"
        "                      siguientes la pasan por alto y ya no la esperan.\n"
        "  --retoma-fila TABLA \"LLAVE\"\n"
        "                      quita esa anotación: la siguiente corrida vuelve a intentar la fila (estado 1 si\n"
        "                      no estaba abandonada).\n"
        "  --estado            dice cómo va la sincronización según el registro de corridas\n"
        "                      (LealtadQuirolan.corridas.jsonl): la última corrida completa de cada\n"
        "                      trabajo, las corridas fallidas desde entonces y por qué, y las filas que\n"
        "                      esperan. Estado 0 bien, 1 aviso, 2 crítico, 3 desconocido (sin registro o\n"
        "                      ilegible), como los complementos de monitoreo; los umbrales están en la\n"
        "                      sección [Estado de la sincronización] de LealtadQuirolan.ini. No escribe\n"
        "                      nada ni abre ninguna base de datos. Con --json, lo mismo en JSON.\n"
        "  --help              muestra esta ayuda\n"
        "  --version           muestra la versión\n"
        "\n"
        "Carpeta de datos: la que indica --carpeta; si no, la variable LQ_CARPETA; si no, en el programa\n"
        "instalado (ejecutable en .../bin junto a .../share/lealtadquirolan) /var/lib/lealtadquirolan; si\n"
        "no, en el instalado en Windows (con LealtadQuirolan.instalado junto al ejecutable)\n"
        "%ProgramData%\\LealtadQuirolan; si no, la carpeta del ejecutable. Guarda LealtadQuirolan.ini\n"
        "(configuración), LealtadQuirolan.key (clave de los valores cifrados), LealtadQuirolan.log\n"
        "(bitácora de cada corrida), LealtadQuirolan.corridas.jsonl (una línea por corrida),\n"
        "DiferenciasEnSaldos.txt (reporte de saldos) y LealtadQuirolan.lock. Sólo los puede leer su\n"
        "dueño, y ninguno se escribe a través de un enlace simbólico.\n"
        "\n"
        "Claves de LealtadQuirolan.ini:\n"
        "  [Configuración]   Ruta de Mesaclara Premium (C:\\mesaclarapremium), Base de datos a usar (datos1),\n"
        "                    Días de relectura de ventas (0), Segundos de espera de las bases de datos\n"
        "                    (120, de 1 a 3600)\n"
        "  [Conexión remota] Servidor, Base de datos, Usuario, Puerto (3306), Password, Info. encriptada (N;\n"
        "                    el programa cifra los cinco valores y la pone en S), Requiere TLS (N),\n"
        "                    Certificado CA (archivo PEM; sin él no se verifica el servidor)\n"
        "  [Estado de la sincronización] para --estado: Días sin sincronizar para aviso (2) y para\n"
        "                    crítico (4), Corridas fallidas seguidas para aviso (1) y para crítico (3),\n"
        "                    Filas en espera para aviso (1; 0 no avisa)\n"
        "El README y LealtadQuirolan.ini.ejemplo explican cada una.\n"
        "\n"
        "Estado de salida: 0 si cada trabajo pedido terminó; 1 si hubo un error, una base de datos no\n"
        "abrió o dejó de responder, la instalación de Mesaclara Premium no es válida, la pantalla no\n"
        "responde o se cerró la ventana antes del último trabajo; 2 si la línea de comandos no sirve\n"
        "(falta un interruptor sin pantalla o con --simular, una opción desconocida, --abandona-fila o\n"
        "--retoma-fila sin su tabla y su llave); 3 si otra corrida del programa ya ejecutaba un trabajo\n"
        "con la misma carpeta de datos o con la misma base de datos del host, desde cualquier carpeta o\n"
        "equipo (no se hizo nada; vuelva a intentarlo cuando termine; si esa otra corrida toma la base de\n"
        "datos entre dos trabajos de ésta, el estado es 1 y la bitácora dice qué trabajos se hicieron y\n"
        "cuáles no); 4 si cada trabajo terminó pero hay filas omitidas que siguen esperando (cada una se\n"
        "nombra en la bitácora con su tabla, su llave, el campo y el motivo; las demás filas se grabaron\n"
        "y los marcadores avanzaron).\n"
        "\n"
        "Filas omitidas: una fila que no se puede convertir o guardar se omite, y cada corrida siguiente\n"
        "la vuelve a intentar hasta que se guarde; mientras alguna espere, la corrida termina con estado\n"
        "4. Corrija la fila en Mesaclara o en la plataforma; si nunca se podrá guardar, abandónela con\n"
        "--abandona-fila.\n"
        "\n"
        "Una sola corrida a la vez: mientras un trabajo corre, LealtadQuirolan.lock en la carpeta de datos\n"
        "aparta la instalación, y un candado del servidor (GET_LOCK \"LealtadQuirolan.\" y el nombre de la\n"
        "base de datos del host), tomado por la conexión del trabajo, aparta la base de datos. Si el\n"
        "proceso que dejó el archivo ya no existe, se toma sin más, y también si está vacío o no se puede\n"
        "leer y tiene más de 10 segundos (una corrida detenida al crearlo); si lo dejó otro equipo, o el\n"
        "archivo no se puede crear, basta el candado del servidor. Un LealtadQuirolan.lock que sea un\n"
        "enlace simbólico no se sigue: la corrida termina con estado 1 y pide borrarlo.\n"
        "\n"
        "Una base de datos que deja de responder a mitad de una sentencia termina la corrida con estado 1\n"
        "tras \"Segundos de espera de las bases de datos\" (120 si falta); lo que quedó a medias se deshace\n"
        "y otra corrida lo completa.\n");
}
