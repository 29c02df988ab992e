#pragma once
#include <QLabel>

#include <functional>

// The line at the foot of the main window that says at start, from the record of runs, that the
// synchronisation is late or failing; a click on it opens the log.
class PanelDeEstado : public QLabel {
public:
    explicit PanelDeEstado(QWidget* parent);

    // Shown with the verdict's summary, unless all is well or nothing has run yet (a new
    // installation: nothing has gone wrong).
    void muestra(const QString& carpeta, const QString& rutaDelRegistro);

    std::function<void()> alPulsar;

protected:
    void mouseReleaseEvent(QMouseEvent* evento) override;
};
