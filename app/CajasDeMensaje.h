#pragma once
#include <Entorno.h>
#include <Pantalla.h>

#include <QString>

#include <optional>

class QWidget;

// The window's message boxes, questions and input boxes. Asked from a job's thread they open on
// the window's; with a switch on the command line nobody is there to answer, so they only leave a
// log line (a question is answered No, an input cancelled).
class CajasDeMensaje {
public:
    CajasDeMensaje(QWidget& ventana, const Entorno& e, bool desatendido)
        : m_ventana(ventana), m_e(e), m_desatendido(desatendido) {}

    bool pregunta(const QString& texto, const QString& titulo, bool noPorDefecto);
    // True when the person chose opcion (a second button, when not empty) rather than Aceptar.
    bool avisaConOpcion(const QString& texto, const QString& titulo, Pantalla::Icono icono, const QString& opcion);
    std::optional<QString> pideTexto(const QString& texto, const QString& titulo, const QString& inicial);

    // A lone carriage return or CR LF becomes a line break: Qt draws none for CR by itself.
    static QString paraMostrar(const QString& texto);

private:
    // A box sits over the window once it shows; before that it stands alone.
    QWidget* padre() const;

    QWidget& m_ventana;
    const Entorno& m_e;
    const bool m_desatendido;
};
