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
        QStringList botones; // the captions of the buttons it offered
    };
    QList<QMessageBox::StandardButton> respuestas;
    // A button of the next box that offers one with this caption is chosen instead of respuestas.
    QString eligeBoton;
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
            QStringList botones;
            QAbstractButton* elegido = nullptr;
            for (QAbstractButton* b : caja->buttons()) {
                botones << b->text();
                if (!eligeBoton.isEmpty() && b->text() == eligeBoton)
                    elegido = b;
            }
            vistas.append({caja->text(), caja->windowTitle(), caja->icon(),
                           caja->defaultButton() == caja->button(QMessageBox::Yes), botones});
            if (elegido) {
                eligeBoton.clear();
                elegido->click();
                return;
            }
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
