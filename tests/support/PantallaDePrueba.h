#pragma once
#include <Pantalla.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A screen for tests: records what a job showed, and answers questions and input boxes from
// scripted answers. A question without a scripted answer fails the test.
class PantallaDePrueba : public Pantalla {
public:
    struct Pregunta {
        QString texto, titulo;
        bool noPorDefecto;
    };
    struct Aviso {
        QString texto, titulo;
        Icono icono;
    };
    struct Entrada {
        QString texto, titulo, inicial;
    };

    void ponProgreso(const QString& texto) override;
    void muestraProgreso(bool visible) override;
    void habilita(bool habilitada) override;
    void cursorEspera(bool espera) override;
    void repinta() override { ++repintados; }
    bool pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) override;
    void avisa(const QString& texto, const QString& titulo, Icono icono) override;
    std::optional<QString> pideTexto(const QString& texto, const QString& titulo, const QString& inicial) override;

    // Called with each progress text once it is recorded: a test acts there in the middle of a job
    // (another connection selling while the job runs, for example).
    std::function<void(const QString&)> alProgresar;

    // Scripted answers, used in order.
    QList<bool> respuestas;
    QList<std::optional<QString>> textos;

    // What was shown.
    QStringList progresos;
    QList<Pregunta> preguntas;
    QList<Aviso> avisos;
    QList<Entrada> entradas;
    bool progresoVisible = false;
    bool habilitada = true;
    bool espera = false;
    int repintados = 0;
};
