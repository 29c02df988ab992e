#pragma once
// Answers the message boxes that open, in order, and keeps what each one showed.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

class Respondedor {
public:
    struct Caja {
        QString texto, titulo;
        QMessageBox::Icon icono;
        bool yesPorDefecto;
    };
    QList<QMessageBox::StandardButton> respuestas;
    QList<Caja> vistas;

    Respondedor() {
        QObject::connect(&m_reloj, &QTimer::timeout, [this] { responde(); });
        m_reloj.start(10);
    }

private:
    void responde() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* caja = qobject_cast<QMessageBox*>(w);
            if (!caja || !caja->isVisible())
                continue;
            vistas.append({caja->text(), caja->windowTitle(), caja->icon(),
                           caja->defaultButton() == caja->button(QMessageBox::Yes)});
            const auto respuesta = respuestas.isEmpty() ? QMessageBox::Ok : respuestas.takeFirst();
            if (QAbstractButton* boton = caja->button(respuesta))
                boton->click();
            else
                caja->reject();
            return;
        }
    }
    QTimer m_reloj;
};
