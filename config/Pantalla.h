#pragma once
#include <QString>
#include <optional>

// What the jobs and the start-up routines need of the person's screen: the progress panel, the
// window's enabled state, the wait cursor, repainting, questions and messages. The main window
// implements it with widgets, the headless runner with the log and standard error, the tests
// with scripted answers.
class Pantalla {
public:
    enum class Icono { Informacion, Exclamacion, Critico, Pregunta };

    virtual ~Pantalla() = default;

    virtual void ponProgreso(const QString& texto) = 0; // Label1's caption
    virtual void muestraProgreso(bool visible) = 0;     // Label1 shown or hidden
    virtual void habilita(bool habilitada) = 0;         // the main window enabled or not
    virtual void cursorEspera(bool espera) = 0;         // wait cursor on, or the normal one back
    virtual void repinta() = 0;                         // let the window repaint (pending events)
    // Whether the progress caption is shown anywhere: a job builds its text only then.
    virtual bool muestraAvance() const { return true; }

    // Yes/No question with the question icon; No is the default button when noPorDefecto.
    // True for Yes.
    virtual bool pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) = 0;
    // A message with one OK button.
    virtual void avisa(const QString& texto, const QString& titulo, Icono icono) = 0;
    // A message with OK and one more button captioned opcion; true when that one was chosen. A
    // screen where nobody can choose only shows the message.
    virtual bool avisaConOpcion(const QString& texto, const QString& titulo, Icono icono, const QString& opcion) {
        (void)opcion;
        avisa(texto, titulo, icono);
        return false;
    }
    // An input box; std::nullopt when cancelled.
    virtual std::optional<QString> pideTexto(const QString& texto, const QString& titulo,
                                             const QString& inicial) = 0;
};
