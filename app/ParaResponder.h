#pragma once
#include <QApplication>
#include <QWidget>

// A question or message during a job sits on a disabled window, which would disable the box too,
// and under the wait cursor, which hides that an answer is wanted: both lifted while it is open.
class ParaResponder {
public:
    explicit ParaResponder(QWidget* ventana) : m_ventana(ventana), m_estaba(ventana->isEnabled()) {
        if (!m_estaba)
            m_ventana->setEnabled(true);
        if (m_cursor)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ParaResponder() {
        if (m_cursor)
            QApplication::restoreOverrideCursor();
        if (!m_estaba)
            m_ventana->setEnabled(false);
    }
    ParaResponder(const ParaResponder&) = delete;
    ParaResponder& operator=(const ParaResponder&) = delete;

private:
    QWidget* m_ventana;
    bool m_estaba;
    bool m_cursor = QApplication::overrideCursor() != nullptr;
};
