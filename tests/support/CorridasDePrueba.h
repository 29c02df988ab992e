#pragma once
// Runs of the routine switches as the record of runs keeps them, for the tests of the verdict and
// of the window's line.
#include <RegistroDeCorridas.h>

#include <QDateTime>

// A run of "/c /v /p" that ended `horas` before `ahora` with the exit status `estado`: with 0 or 4
// every job ended (the sales job left `filas` waiting); with 1 the customers ended and the sales
// failed with `motivo`; with 3 nothing started.
inline CorridaDelRegistro corridaDePrueba(const QDateTime& ahora, double horas, int estado, qint64 filas = 0,
                                          const QString& motivo = {}) {
    CorridaDelRegistro c;
    c.version = QStringLiteral("LealtadQuirolan 3.0.5");
    c.fin = ahora.addSecs(static_cast<qint64>(-horas * 3600));
    c.inicio = c.fin.addSecs(-60);
    c.modo = QStringLiteral("sin ventana");
    c.interruptores = QStringLiteral("/c /v /p");
    c.estado = estado;
    c.filasEnEspera = filas;
    c.motivo = motivo;
    c.local = {QStringLiteral("datos1"), QStringLiteral("localhost:3306")};
    c.remota = {QStringLiteral("zezozovirer"), QStringLiteral("plataforma.quirolan.mx:3306")};
    const auto trabajo = [&](const char* clave, const char* nombre, const char* resultado) {
        TrabajoDeCorrida t;
        t.interruptor = QString::fromLatin1(clave);
        t.nombre = QString::fromUtf8(nombre);
        t.resultado = QString::fromUtf8(resultado);
        return t;
    };
    const bool completa = estado == 0 || estado == 4;
    c.trabajos << trabajo("/c", "Leer clientes", estado == 3 ? "no se hizo" : "terminado");
    TrabajoDeCorrida ventas = trabajo("/v", "Grabar ventas",
                                      completa      ? "terminado"
                                      : estado == 3 ? "no se hizo"
                                                    : "error");
    ventas.omitidos = filas;
    if (estado == 1)
        ventas.motivo = motivo;
    c.trabajos << ventas;
    c.trabajos << trabajo("/p", "Leer promociones", completa ? "terminado" : "no se hizo");
    return c;
}
