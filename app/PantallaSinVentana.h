#pragma once
#include <Entorno.h>
#include <Pantalla.h>

// The screen of a run without a display: nobody is there, so messages go to the log (and with it
// to standard error), questions are answered No and input boxes cancelled; nothing ever waits.
class PantallaSinVentana : public Pantalla {
public:
    explicit PantallaSinVentana(Entorno& e) : m_e(e) {}

    void ponProgreso(const QString&) override {}
    void muestraProgreso(bool) override {}
    void habilita(bool) override {}
    void cursorEspera(bool) override {}
    void repinta() override {}
    bool muestraAvance() const override { return false; }
    bool pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) override;
    void avisa(const QString& texto, const QString& titulo, Icono icono) override;
    std::optional<QString> pideTexto(const QString& texto, const QString& titulo, const QString& inicial) override;

    // A message of several lines as one log line.
    static QString enUnaLinea(const QString& texto);

private:
    Entorno& m_e;
};
