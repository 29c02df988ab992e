#include "LineaDeComandos.h"

#include "Captions.h"

QList<LineaDeComandos::Interruptor> LineaDeComandos::interruptores(const QString& linea) {
    static const QList<Interruptor> todos = {
        {QStringLiteral("/c"), Captions::cmdLeerCtes, &Corredores::EjecutaLeerClientes},
        {QStringLiteral("/v"), Captions::cmdGrabarVtas, &Corredores::EjecutaGrabarVentas},
        {QStringLiteral("/p"), Captions::cmdLeerPromociones, &Corredores::EjecutaLeerPromociones},
    };
    const QString minusculas = linea.toLower();
    QList<Interruptor> encontrados;
    for (const Interruptor& i : todos)
        if (minusculas.contains(i.clave))
            encontrados.append(i);
    return encontrados;
}

QString LineaDeComandos::resumen(const QString& linea) {
    QStringList claves;
    for (const Interruptor& i : interruptores(linea))
        claves.append(i.clave);
    return claves.isEmpty() ? QStringLiteral("ninguno") : claves.join(QLatin1Char(' '));
}

QString LineaDeComandos::version() {
    return QStringLiteral("LealtadQuirolan " LQ_VERSION);
}

QString LineaDeComandos::ayuda() {
    return QStringLiteral(
        "Uso: LealtadQuirolan [/c] [/v] [/p]\n"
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
        "Los interruptores se buscan en cualquier parte de la línea de comandos, sin distinguir mayúsculas,\n"
        "y siempre se ejecutan en el orden /c, /v, /p.\n"
        "\n"
        "Sin pantalla (sin DISPLAY ni WAYLAND_DISPLAY ni QT_QPA_PLATFORM) los trabajos corren sin ventana;\n"
        "entonces se necesita al menos un interruptor.\n"
        "\n"
        "Archivos en la carpeta del programa: LealtadQuirolan.ini (configuración), LealtadQuirolan.key\n"
        "(clave de los valores cifrados), LealtadQuirolan.log (bitácora de cada corrida) y\n"
        "DiferenciasEnSaldos.txt (reporte de saldos). Sólo los puede leer su dueño, y ninguno se escribe\n"
        "a través de un enlace simbólico.\n"
        "La variable LQ_CARPETA señala otra carpeta del programa (sólo para pruebas y demostraciones).\n"
        "\n"
        "Estado de salida: 0 si cada trabajo pedido terminó; 1 si hubo un error, una base de datos no\n"
        "abrió o la instalación de Mesaclara Premium no es válida; 2 si falta un interruptor sin pantalla;\n"
        "3 si otra corrida del programa ya ejecutaba un trabajo con la misma carpeta del programa (no se\n"
        "hizo nada; vuelva a intentarlo cuando termine).\n"
        "\n"
        "Una sola corrida a la vez: mientras un trabajo corre, LealtadQuirolan.lock en la carpeta del\n"
        "programa aparta la instalación. Si el proceso que lo dejó ya no existe, se toma sin más.\n"
        "\n"
        "  --help      muestra esta ayuda\n"
        "  --version   muestra la versión\n");
}
