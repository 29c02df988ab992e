/*
 * Shows the boxes that CajasDeMensaje offers. Every public method takes the same steps in order.
 * In an unattended run it logs one line and returns the negative answer without showing anything.
 * Called from another thread, it runs itself again on the window's thread through
 * HiloDeTrabajo::enElHiloDe and waits there. Only then is the box built, sitting over the window
 * when the window is visible. A ParaResponder on the window lives for as long as each box is open.
 */
#include "CajasDeMensaje.h"

#include "HiloDeTrabajo.h"
#include "PantallaSinVentana.h"
#include "ParaResponder.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QWidget>

namespace {

QMessageBox::Icon icono(Pantalla::Icono i) {
    switch (i) {
    case Pantalla::Icono::Informacion:
        return QMessageBox::Information;
    case Pantalla::Icono::Exclamacion:
        return QMessageBox::Warning;
    case Pantalla::Icono::Critico:
        return QMessageBox::Critical;
    case Pantalla::Icono::Pregunta:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the enumeration, which shows a box without an icon.
    return QMessageBox::NoIcon;
}

} // namespace

QString CajasDeMensaje::paraMostrar(const QString& texto) {
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Runs after the CR LF pass, so any CR left is a lone one; in the other order "a\r\nb" would
    // get two breaks. "a\r\nb\rc" becomes "a\nb\nc".
    t.replace(QChar(13), QChar(10));
    return t;
}

QWidget* CajasDeMensaje::padre() const {
    return m_ventana.isVisible() ? &m_ventana : nullptr;
}

bool CajasDeMensaje::pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) {
    // Checked before the thread switch, so an unattended call never waits on the window's thread.
    if (m_desatendido) {
        m_e.registra(QStringLiteral("Pregunta sin persona que responda (se toma No): %1: %2")
                         .arg(titulo, PantallaSinVentana::enUnaLinea(texto)));
        return false;
    }
    if (QThread::currentThread() != m_ventana.thread())
        return HiloDeTrabajo::enElHiloDe(&m_ventana, [&] { return pregunta(texto, titulo, noPorDefecto); });
    ParaResponder respuesta(&m_ventana);
    QMessageBox caja(QMessageBox::Question, titulo, paraMostrar(texto), QMessageBox::Yes | QMessageBox::No, padre());
    caja.button(QMessageBox::Yes)->setText(QStringLiteral("&Sí"));
    caja.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    caja.setDefaultButton(noPorDefecto ? QMessageBox::No : QMessageBox::Yes);
    // Escape answers No whichever button is the default.
    caja.setEscapeButton(QMessageBox::No);
    return caja.exec() == QMessageBox::Yes;
}

bool CajasDeMensaje::avisaConOpcion(const QString& texto, const QString& titulo, Pantalla::Icono i,
                                    const QString& opcion) {
    if (m_desatendido) {
        m_e.registra(QStringLiteral("%1: %2").arg(titulo, PantallaSinVentana::enUnaLinea(texto)));
        return false;
    }
    if (QThread::currentThread() != m_ventana.thread())
        return HiloDeTrabajo::enElHiloDe(&m_ventana, [&] { return avisaConOpcion(texto, titulo, i, opcion); });
    ParaResponder respuesta(&m_ventana);
    QMessageBox caja(icono(i), titulo, paraMostrar(texto), QMessageBox::Ok, padre());
    caja.button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    // With an empty opcion there is no second button, and the result is always false.
    QPushButton* otro = opcion.isEmpty() ? nullptr : caja.addButton(opcion, QMessageBox::ActionRole);
    caja.setDefaultButton(QMessageBox::Ok);
    caja.exec();
    return otro && caja.clickedButton() == otro;
}

std::optional<QString> CajasDeMensaje::pideTexto(const QString& texto, const QString& titulo, const QString& inicial) {
    if (m_desatendido) {
        m_e.registra(QStringLiteral("Dato sin persona que lo escriba (se cancela): %1: %2")
                         .arg(titulo, PantallaSinVentana::enUnaLinea(texto)));
        return std::nullopt;
    }
    if (QThread::currentThread() != m_ventana.thread())
        return HiloDeTrabajo::enElHiloDe(&m_ventana, [&] { return pideTexto(texto, titulo, inicial); });
    ParaResponder respuesta(&m_ventana);
    QInputDialog caja(padre());
    caja.setWindowTitle(titulo);
    caja.setLabelText(paraMostrar(texto));
    caja.setTextValue(inicial);
    caja.setOkButtonText(QStringLiteral("Aceptar"));
    caja.setCancelButtonText(QStringLiteral("Cancelar"));
    // Cancel or closing the box gives nullopt, which is kept apart from an accepted empty text.
    if (caja.exec() != QDialog::Accepted)
        return std::nullopt;
    return caja.textValue();
}
