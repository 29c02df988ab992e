/*
 * Puts the shared state's screen and log behind a few calls (a question, the end-of-job notice,
 * log lines), each doing nothing visible when the screen or log is absent.
 */
#include "Entorno.h"

bool Entorno::Confirma(const QString& pregunta, const QString& titulo, bool noPorDefecto) const
{
    // Without a screen the answer is No.
    return pantalla && pantalla->pregunta(pregunta, titulo, noPorDefecto);
}

void Entorno::AvisaTerminado(const QStringList& resumen, qint64 omitidas) const {
    if (bAutomatico || !pantalla)
        return;
    QString texto = QStringLiteral("Proceso terminado");
    if (!resumen.isEmpty())
        texto += QStringLiteral("\r\n\r\n") + resumen.join(QStringLiteral("\r\n"));
    const QString titulo = QStringLiteral("Atención");
    if (omitidas == 0) {
        pantalla->avisa(texto, titulo, Pantalla::Icono::Informacion);
        return;
    }
    // A run with rows left out is no clean run: the person is to know how many and where to look.
    texto +=
        QStringLiteral("\r\n\r\n") +
        (omitidas == 1 ? QStringLiteral("Se omitió 1 fila que no se pudo convertir o guardar; la bitácora dice "
                                        "cuál y por qué.")
                       : QStringLiteral("Se omitieron %1 filas que no se pudieron convertir o guardar; la bitácora "
                                        "dice cuáles y por qué.")
                             .arg(omitidas));
    const QString ruta = bitacora ? bitacora->ruta() : QString();
    // With no log path or no file helper there is nothing to open, so the notice carries no extra
    // button.
    if (ruta.isEmpty() || !oDeArchivos) {
        pantalla->avisa(texto, titulo, Pantalla::Icono::Exclamacion);
        return;
    }
    // Only when the person picks that option is the log opened.
    if (pantalla->avisaConOpcion(texto, titulo, Pantalla::Icono::Exclamacion, QStringLiteral("Abrir la bitácora")))
        oDeArchivos->AbreDocumento(ruta, 0);
}

void Entorno::registra(const QString& linea) const
{
    if (bitacora)
        bitacora->registra(linea);
}

void Entorno::registraFalla(const QString& linea) {
    registra(linea);
    // Later failures are logged, but the kept line stays the first one.
    if (cPrimeraFalla.isEmpty())
        cPrimeraFalla = linea;
}
