#include "Entorno.h"

bool Entorno::Confirma(const QString& pregunta, const QString& titulo, bool noPorDefecto) const
{
    return pantalla && pantalla->pregunta(pregunta, titulo, noPorDefecto);
}

void Entorno::AvisaTerminado() const
{
    if (bAutomatico || !pantalla)
        return;
    pantalla->avisa(QStringLiteral("Proceso terminado"), QStringLiteral("Atención"), Pantalla::Icono::Informacion);
}

void Entorno::registra(const QString& linea) const
{
    if (bitacora)
        bitacora->registra(linea);
}
