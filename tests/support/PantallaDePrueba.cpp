/*
 * Records each call a job makes on this test screen in its public lists, and answers questions and
 * text prompts with the next scripted answer. An unscripted prompt adds a non-fatal failure and
 * answers no or no text, so the job goes on.
 */
#include "PantallaDePrueba.h"

#include <gtest/gtest.h>

void PantallaDePrueba::ponProgreso(const QString& texto) {
    progresos.append(texto);
    // Runs after the append, so a test acting here already finds this text in progresos.
    if (alProgresar)
        alProgresar(texto);
}

void PantallaDePrueba::muestraProgreso(bool visible) {
    progresoVisible = visible;
}

void PantallaDePrueba::habilita(bool h) {
    habilitada = h;
}

void PantallaDePrueba::cursorEspera(bool e) {
    espera = e;
}

bool PantallaDePrueba::pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) {
    preguntas.append({texto, titulo, noPorDefecto});
    if (respuestas.isEmpty()) {
        ADD_FAILURE() << "Pregunta sin respuesta preparada: " << texto.toStdString() << " [" << titulo.toStdString()
                      << "]";
        return false;
    }
    // takeFirst consumes the answer, so two questions need two scripted answers, used in order.
    return respuestas.takeFirst();
}

void PantallaDePrueba::avisa(const QString& texto, const QString& titulo, Icono icono) {
    avisos.append({texto, titulo, icono});
}

std::optional<QString> PantallaDePrueba::pideTexto(const QString& texto, const QString& titulo,
                                                   const QString& inicial) {
    entradas.append({texto, titulo, inicial});
    if (textos.isEmpty()) {
        ADD_FAILURE() << "Entrada de texto sin respuesta preparada: " << texto.toStdString() << " ["
                      << titulo.toStdString() << "]";
        return std::nullopt;
    }
    return textos.takeFirst();
}
