/*
 * Stands in for the screen when no one is present: each message goes to the log as one line,
 * questions answer No and text requests cancel.
 */
#include "PantallaSinVentana.h"

QString PantallaSinVentana::enUnaLinea(const QString& texto) {
    QString t = texto;
    // CR and LF become spaces, then simplified collapses runs of blanks: "a\r\n  b" gives "a b".
    t.replace(QChar(13), QLatin1Char(' ')).replace(QChar(10), QLatin1Char(' '));
    return t.simplified();
}

bool PantallaSinVentana::pregunta(const QString& texto, const QString& titulo, bool) {
    m_e.registra(
        QStringLiteral("Pregunta sin persona que responda (se toma No): %1: %2").arg(titulo, enUnaLinea(texto)));
    return false;
}

void PantallaSinVentana::avisa(const QString& texto, const QString& titulo, Icono) {
    m_e.registra(QStringLiteral("%1: %2").arg(titulo, enUnaLinea(texto)));
}

std::optional<QString> PantallaSinVentana::pideTexto(const QString& texto, const QString& titulo, const QString&) {
    m_e.registra(QStringLiteral("Dato sin persona que lo escriba (se cancela): %1: %2").arg(titulo, enUnaLinea(texto)));
    return std::nullopt;
}
