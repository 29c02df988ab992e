/*
 * A hidden label that appears only when the synchronisation verdict from the record of runs is not
 * good, and that hands left clicks to alPulsar.
 */
#include "PanelDeEstado.h"

#include <EstadoDeLaSincronizacion.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMouseEvent>

PanelDeEstado::PanelDeEstado(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Abrir la bitácora"));
    hide();
}

void PanelDeEstado::muestra(const QString& carpeta, const QString& rutaDelRegistro) {
    using Nivel = EstadoDeLaSincronizacion::Nivel;
    const EstadoDeLaSincronizacion estado =
        EstadoDeLaSincronizacion::deLaCarpeta(carpeta, QDateTime::currentDateTimeUtc());
    // An unknown verdict with no record file means nothing has run yet, so the panel stays hidden;
    // an unknown verdict while the file exists is shown.
    if (estado.nivel == Nivel::Bien || (estado.nivel == Nivel::Desconocido && !QFileInfo::exists(rutaDelRegistro)))
        return;
    setText(estado.resumen);
    show();
}

void PanelDeEstado::mouseReleaseEvent(QMouseEvent* evento) {
    // alPulsar may be empty, and the base handler runs either way.
    if (evento->button() == Qt::LeftButton && alPulsar)
        alPulsar();
    QLabel::mouseReleaseEvent(evento);
}
