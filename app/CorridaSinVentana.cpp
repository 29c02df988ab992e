#include "CorridaSinVentana.h"

#include "LineaDeComandos.h"

#include <Error.h>
#include <Simulacion.h>

CorridaSinVentana::CorridaSinVentana(modComun& comun, const QString& lineaDeComandos)
    : corredores(Corredores::reales(comun.e())), m_comun(comun), m_lineaDeComandos(lineaDeComandos),
      m_pantalla(comun.e()) {
    // A simulation's lines are its report: on standard output.
    m_comun.bitacora().ponEco(true, hostlib::Simulacion::activa() ? stdout : stderr);
    m_comun.e().pantalla = &m_pantalla;
}

CorridaSinVentana::~CorridaSinVentana() {
    if (m_comun.e().pantalla == &m_pantalla)
        m_comun.e().pantalla = nullptr;
}

namespace {

QString descripcion(const std::exception& error) {
    if (const auto* propio = dynamic_cast<const hostlib::Error*>(&error))
        return propio->mensaje();
    return QString::fromUtf8(error.what());
}

} // namespace

int CorridaSinVentana::ejecuta() {
    Entorno& e = m_comun.e();
    // Nobody is there from the very start: the settings routines must not wait for a person.
    e.bAutomatico = true;
    // Before the start-up: a refused run must not even rewrite the settings file that the other
    // run is reading.
    const int apartada = m_comun.apartaCorrida(
        QStringLiteral("la corrida automática (%1)").arg(LineaDeComandos::resumen(m_lineaDeComandos)));
    if (apartada != 0) {
        m_comun.LiberaObjetos();
        return apartada;
    }
    int codigo = 0;
    try {
        if (!m_comun.Inicia())
            codigo = 1;
    } catch (const hostlib::Ocupado& ocupado) {
        e.registraFalla(
            QStringLiteral("No se inició la corrida automática (%1): %2. Vuelva a intentarlo cuando termine.")
                .arg(LineaDeComandos::resumen(m_lineaDeComandos), ocupado.mensaje()));
        codigo = modComun::kEstadoOcupado;
    } catch (const std::exception& error) {
        e.registraFalla(QStringLiteral("Error al iniciar: %1").arg(descripcion(error)));
        codigo = 1;
    }
    const auto simulado = [&e](const QString& que) {
        if (hostlib::Simulacion::activa())
            for (const QString& linea : hostlib::Simulacion::resumen())
                e.registra(QStringLiteral("Simulación, %1: %2").arg(que, linea));
    };
    if (codigo == 0) {
        simulado(QStringLiteral("inicio"));
        for (const LineaDeComandos::Interruptor& i : LineaDeComandos::interruptores(m_lineaDeComandos)) {
            e.registra(QStringLiteral("Proceso automático, ") + i.caption);
            e.bAutomatico = true;
            try {
                if (!m_comun.corre(i.caption, corredores.*(i.corredor))) {
                    codigo = m_comun.estadoDelRechazo(LineaDeComandos::pendientes(m_lineaDeComandos, i.caption));
                    break;
                }
                simulado(i.caption);
            } catch (const std::exception&) {
                // Logged by corre; an error ends the run as it ends the program in the window.
                codigo = 1;
                break;
            }
        }
        if (e.bFallaConexion)
            codigo = 1;
        else if (codigo == 0 && e.iFilasOmitidas > 0)
            codigo = modComun::kEstadoConOmisiones;
    }
    m_comun.LiberaObjetos();
    m_comun.sueltaCorrida();
    return codigo;
}
