#include "frmPrincipal.h"

#include "CajasDeMensaje.h"
#include "Captions.h"
#include "HiloDeTrabajo.h"
#include "LineaDeComandos.h"
#include "PanelDeEstado.h"

#include <Error.h>

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>

namespace {

const QString kCaption = QStringLiteral("Programa de Lealtad, Quirolan");
const QString kTituloError = QStringLiteral("LealtadQuirolan");

// &H00FEF3E0 is blue-green-red: a pale blue.
const QColor kFondoPanel(0xE0, 0xF3, 0xFE);

} // namespace

frmPrincipal::frmPrincipal(modComun& comun, const QString& lineaDeComandos, QWidget* parent)
    : QWidget(parent), m_comun(comun), m_e(comun.e()), m_lineaDeComandos(lineaDeComandos),
      m_desatendido(!LineaDeComandos::interruptores(lineaDeComandos).isEmpty()), m_cajas(*this, m_e, m_desatendido) {
    corredores = Corredores::reales(m_e);
    if (m_desatendido)
        m_comun.bitacora().ponEco(true);
    m_e.pantalla = this;

    setObjectName(QStringLiteral("frmPrincipal"));
    setWindowTitle(kCaption);
    QFont letra(QStringLiteral("MS Sans Serif"));
    letra.setStyleHint(QFont::SansSerif);
    letra.setPointSizeF(9.75);
    setFont(letra);
    setFixedSize(desdeTwips(0, 0, 6135, 6915).size());

    m_Label3 = creaPanel(QStringLiteral("Label3"), 480, 120, 5175, 855);

    m_Label2 = new QLabel(QStringLiteral("Label2"), this);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    QFont negrita = font();
    negrita.setBold(true);
    m_Label2->setFont(negrita);
    QPalette rojo = m_Label2->palette();
    rojo.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
    m_Label2->setPalette(rojo);
    m_Label2->setAlignment(Qt::AlignCenter);
    m_Label2->setGeometry(desdeTwips(2760, 1080, 855, 240));
    m_Label2->hide();

    m_cmdLeerCtes = creaBoton(QStringLiteral("cmdLeerCtes"), Captions::cmdLeerCtes, 1560);
    m_cmdGrabarVtas = creaBoton(QStringLiteral("cmdGrabarVtas"), Captions::cmdGrabarVtas, 2280);
    m_cmdLeerPromociones = creaBoton(QStringLiteral("cmdLeerPromociones"), Captions::cmdLeerPromociones, 3000);
    m_cmdPuntos = creaBoton(QStringLiteral("cmdPuntos"), Captions::cmdPuntos, 3720);
    m_cmdTarjetas = creaBoton(QStringLiteral("cmdTarjetas"), Captions::cmdTarjetas, 4440);
    m_cmdComprobarPuntos = creaBoton(QStringLiteral("cmdComprobarPuntos"), Captions::cmdComprobarPuntos, 5160);

    m_Label1 = creaPanel(QStringLiteral("Label1"), 480, 5880, 5175, 735);
    m_Label1->hide();
    // Where the progress shows during a job: the verdict is only for the start.
    m_lblEstado = new PanelDeEstado(this);
    creaPanel(QStringLiteral("lblEstado"), 480, 5880, 5175, 735, m_lblEstado);
    m_lblEstado->hide();
    m_lblEstado->alPulsar = [this] {
        if (isEnabled() && m_e.oDeArchivos)
            m_e.oDeArchivos->AbreDocumento(m_comun.bitacora().ruta(), 0);
    };

    // The designed order names the labels too; a label never takes the focus, so only the buttons
    // go into Qt's chain, which keeps their relative order (cmdComprobarPuntos last).
    const QList<QWidget*> orden = {m_Label3,      m_cmdLeerCtes, m_cmdGrabarVtas, m_cmdLeerPromociones, m_cmdPuntos,
                                   m_cmdTarjetas, m_Label1,      m_Label2,        m_cmdComprobarPuntos};
    QWidget* anterior = nullptr;
    for (QWidget* w : orden) {
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (anterior)
            setTabOrder(anterior, w);
        anterior = w;
    }

    connect(m_cmdLeerCtes, &QPushButton::clicked, this, [this] {
        botonPulsado(QStringLiteral("¿Desea leer clientes desde la base de datos remota?"), Captions::cmdLeerCtes,
                     Captions::cmdLeerCtes, &Corredores::EjecutaLeerClientes);
    });
    connect(m_cmdGrabarVtas, &QPushButton::clicked, this, [this] {
        botonPulsado(QStringLiteral("¿Desea grabar las ventas, a la base de datos remota?"), Captions::cmdGrabarVtas,
                     Captions::cmdGrabarVtas, &Corredores::EjecutaGrabarVentas);
    });
    connect(m_cmdLeerPromociones, &QPushButton::clicked, this, [this] {
        botonPulsado(QStringLiteral("¿Desea leer las promociones desde la base de datos remota?"),
                     Captions::cmdLeerPromociones, Captions::cmdLeerPromociones, &Corredores::EjecutaLeerPromociones);
    });
    connect(m_cmdTarjetas, &QPushButton::clicked, this, [this] {
        botonPulsado(QStringLiteral("¿Desea actualizar las tarjetas con los clientes?"),
                     QStringLiteral("Actualizar tarjetas"), Captions::cmdTarjetas,
                     &Corredores::EjecutaActualizarTarjetas);
    });
    connect(m_cmdComprobarPuntos, &QPushButton::clicked, this, [this] {
        botonPulsado(QStringLiteral("¿Desea comprobar los saldos en puntos de cada cliente?"),
                     QStringLiteral("Comprobar saldo de puntos"), Captions::cmdComprobarPuntos, &Corredores::Cotejar);
    });
    // The percentage job asks its own questions.
    connect(m_cmdPuntos, &QPushButton::clicked, this,
            [this] { botonPulsado({}, {}, Captions::cmdPuntos, &Corredores::PorcentajeDePuntos); });
}

frmPrincipal::~frmPrincipal() {
    cursorEspera(false);
    if (m_e.pantalla == this)
        m_e.pantalla = nullptr;
}

QRect frmPrincipal::desdeTwips(int izquierda, int arriba, int ancho, int alto) const {
    // 1440 twips to the inch, whatever the screen's resolution.
    const double x = logicalDpiX() / 1440.0;
    const double y = logicalDpiY() / 1440.0;
    return QRect(qRound(izquierda * x), qRound(arriba * y), qRound(ancho * x), qRound(alto * y));
}

QLabel* frmPrincipal::creaPanel(const QString& nombre, int izquierda, int arriba, int ancho, int alto, QLabel* panel) {
    if (!panel)
        panel = new QLabel(this);
    panel->setObjectName(nombre);
    panel->setGeometry(desdeTwips(izquierda, arriba, ancho, alto));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setAutoFillBackground(true);
    QPalette fondo = panel->palette();
    fondo.setColor(QPalette::Window, kFondoPanel);
    fondo.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(fondo);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A framed label indents its text by half an "x" on the aligned edges, top included, which
    // cuts off the third line of the progress text; the design puts the text next to the border.
    panel->setIndent(2);
    panel->setWordWrap(true);
    return panel;
}

QPushButton* frmPrincipal::creaBoton(const QString& nombre, const QString& caption, int arriba) {
    auto* boton = new QPushButton(caption, this);
    boton->setObjectName(nombre);
    boton->setGeometry(desdeTwips(480, arriba, 5175, 495));
    boton->setAutoDefault(true);
    return boton;
}

void frmPrincipal::ponLabel2(const QString& texto) {
    // Sized to its text and kept centred where it was designed, yet never past the window's edge.
    const QRect diseno = desdeTwips(2760, 1080, 855, 240);
    m_Label2->setText(texto);
    m_Label2->adjustSize();
    const int ancho = qMin(m_Label2->width(), width());
    const int x = qBound(0, diseno.center().x() - ancho / 2, width() - ancho);
    m_Label2->setGeometry(x, diseno.y(), ancho, qMax(m_Label2->height(), diseno.height()));
}

void frmPrincipal::ponToolTips() {
    m_cmdLeerCtes->setToolTip(QStringLiteral("Copia los clientes nuevos de la plataforma de Quirolan hacia mesaclara"));
    m_cmdGrabarVtas->setToolTip(
        QStringLiteral("Sube las ventas de tickets (pagos de cuentas de mesas) hacia la plataforma de Quirolan. ") +
        QStringLiteral("Tambien baja los movimientos adicionales que estén en la plataforma de Quirolan (tales "
                       "como bonos de bienvenida, ") +
        QStringLiteral("etc.) hacia Mesaclara, y copia los movimientos de ajustes de saldos de puntos que hubiera "
                       "en Mesaclara hacia Quirolan"));
    m_cmdLeerPromociones->setToolTip(
        QStringLiteral("Baja las promociones que estén en la plataforma de Quirolan hacia Mesaclara"));
    m_cmdPuntos->setToolTip(
        QStringLiteral("Esta opción cambia la cantidad de puntos en porcentaje de cada producto, en un solo "
                       "movimiento ") +
        QStringLiteral("(a todos en bloque), dentro del programa Mesaclara"));
    m_cmdTarjetas->setToolTip(
        QStringLiteral("Esta opción sirve para los casos en que hubiera cambios del numero de tarjeta de algún "
                       "cliente, ") +
        QStringLiteral("para que en automático se pasen hacia Mesaclara"));
    m_cmdComprobarPuntos->setToolTip(
        QStringLiteral("Esta opción compara la cantidad de puntos entre la platafroma de Quirolan contra la de "
                       "Mesaclara") +
        QStringLiteral(" y muestra las dieferencias (en el caso de que existan) en un archivo de texto"));
}

bool frmPrincipal::Form_Load() {
    m_bPrimeraVez = true;
    // The switches' run is one run: taken before the start-up, kept until the window unloads.
    if (m_desatendido) {
        const int apartada = m_comun.apartaCorrida(
            QStringLiteral("la corrida automática (%1)").arg(LineaDeComandos::resumen(m_lineaDeComandos)));
        if (apartada != 0) {
            m_codigo = apartada;
            close();
            return false;
        }
    }
    try {
        if (!m_comun.Inicia()) {
            m_codigo = 1;
            close();
            return false;
        }
        m_captionLabel3 = m_comun.TextoConexiones();
        m_Label3->setText(CajasDeMensaje::paraMostrar(m_captionLabel3));
        setWindowTitle(windowTitle() + QStringLiteral("      ") + QStringLiteral(LQ_VERSION));
        ponToolTips();
        if (!m_desatendido)
            m_lblEstado->muestra(m_e.carpeta, m_comun.rutaDelRegistro());
    } catch (const hostlib::Ocupado& ocupado) {
        // Only an unattended start-up takes the database's lock: nobody to tell but the log.
        m_e.registraFalla(
            QStringLiteral("No se inició la corrida automática (%1): %2. Vuelva a intentarlo cuando termine.")
                .arg(LineaDeComandos::resumen(m_lineaDeComandos), ocupado.mensaje()));
        m_codigo = modComun::kEstadoOcupado;
        close();
        return false;
    } catch (const hostlib::Error& error) {
        m_e.registraFalla(QStringLiteral("Error al iniciar: %1").arg(error.mensaje()));
        falla(error.mensaje());
        return false;
    } catch (const std::exception& error) {
        m_e.registraFalla(QStringLiteral("Error al iniciar: %1").arg(QString::fromUtf8(error.what())));
        falla(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}

void frmPrincipal::Form_Activate() {
    // A window that becomes active again while the switches run (their repaints let events in)
    // must not turn the unattended jobs into ones that ask questions.
    if (m_ocupado || m_enLineaDeComandos || m_descargado)
        return;
    m_e.bAutomatico = false;
    if (!m_bPrimeraVez)
        return;
    m_bPrimeraVez = false;
    repinta();

    m_enLineaDeComandos = true;
    bool corrioAlguno = false;
    for (const LineaDeComandos::Interruptor& i : LineaDeComandos::interruptores(m_lineaDeComandos)) {
        habilita(false);
        ponLabel2(QStringLiteral("Proceso automático, ") + i.caption);
        m_Label2->show();
        repinta();
        if (m_cierrePendiente) {
            terminaPorCierre(i.caption);
            return;
        }
        m_e.bAutomatico = true;
        corrioAlguno = true;
        if (corre(i.caption, i.corredor) != Fin::Termino)
            return; // the error or the refusal ended the program
        if (i.clave == QStringLiteral("/c"))
            m_Label2->hide();
        habilita(true);
    }
    m_enLineaDeComandos = false;
    if (corrioAlguno) {
        m_codigo = m_e.bFallaConexion ? 1 : (m_e.iFilasOmitidas > 0 ? modComun::kEstadoConOmisiones : 0);
        close();
    }
}

void frmPrincipal::terminaPorCierre(const QString& siguiente) {
    // Between two jobs: the one that ran is whole, the rest are not started.
    m_e.registraFalla(QStringLiteral("La ventana se cerró durante la corrida automática: no se ejecuta %1")
                          .arg(LineaDeComandos::pendientes(m_lineaDeComandos, siguiente).join(QStringLiteral(", "))));
    m_enLineaDeComandos = false;
    m_codigo = 1;
    close();
}

void frmPrincipal::botonPulsado(const QString& textoPregunta, const QString& titulo, const QString& nombre,
                                std::function<void()> Corredores::*corredor) {
    if (m_ocupado)
        return;
    if (!textoPregunta.isEmpty()) {
        if (!m_e.Confirma(textoPregunta, titulo, false))
            return;
    }
    if (corre(nombre, corredor, !textoPregunta.isEmpty()) == Fin::Termino && m_cierrePendiente)
        close();
}

void frmPrincipal::ocupaVentana(const QString& nombre, bool conectando) {
    m_ocupado = true;
    habilita(false);
    if (!conectando)
        return;
    cursorEspera(true);
    const auto servidor = [](const std::shared_ptr<hostlib::BasesDD>& bdd) {
        return bdd ? modComun::servidorDe(*bdd) : QString();
    };
    ponProgreso(QStringLiteral("%1\r\nConectando con la plataforma (%2) y el punto de venta (%3)...")
                    .arg(nombre, servidor(m_e.oBdDRemota), servidor(m_e.oBdDLocal)));
    muestraProgreso(true);
}

frmPrincipal::Fin frmPrincipal::corre(const QString& nombre, std::function<void()> Corredores::*corredor,
                                      bool conectando) {
    ocupaVentana(nombre, conectando);
    QString error;
    bool corrio = true;
    try {
        const std::function<void()>& trabajo = corredores.*corredor;
        HiloDeTrabajo::corre([&] { corrio = m_comun.corre(nombre, trabajo); });
    } catch (const hostlib::Error& e) {
        error = e.mensaje();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    m_ocupado = false;
    // Whatever way the job ended (a database that did not open stops it before it frees the
    // window), the window is the person's again.
    cursorEspera(false);
    muestraProgreso(false);
    if (!m_enLineaDeComandos)
        habilita(true);
    if (!corrio) {
        // The person was told and may try again; an unattended run ends with its own status.
        if (m_e.bAutomatico) {
            m_enLineaDeComandos = false;
            m_codigo = m_comun.estadoDelRechazo(LineaDeComandos::pendientes(m_lineaDeComandos, nombre));
            close();
        }
        return Fin::Rechazado;
    }
    if (error.isNull())
        return Fin::Termino;
    falla(error);
    return Fin::Error;
}

void frmPrincipal::falla(const QString& descripcion) {
    // The job left the window disabled and busy; the message must be answerable.
    m_enLineaDeComandos = false;
    cursorEspera(false);
    habilita(true);
    // Unattended, the error line already went to the log and standard error.
    if (!m_desatendido)
        m_cajas.avisaConOpcion(descripcion, kTituloError, Icono::Critico, {});
    m_codigo = 1;
    close();
}

bool frmPrincipal::event(QEvent* evento) {
    if (evento->type() == QEvent::WindowActivate)
        Form_Activate();
    return QWidget::event(evento);
}

void frmPrincipal::closeEvent(QCloseEvent* evento) {
    // Closing under a running job, or between the jobs of the switches, would release the objects
    // that the job (or the next one) uses: the close waits for the job's end.
    if (m_ocupado || m_enLineaDeComandos) {
        evento->ignore();
        if (!m_cierrePendiente)
            m_e.registra(QStringLiteral("Se pidió cerrar la ventana durante un trabajo: se cierra cuando termine"));
        m_cierrePendiente = true;
        // Otherwise the close looks ignored.
        ponLabel2(QStringLiteral("La ventana se cerrará cuando termine el trabajo"));
        m_Label2->show();
        return;
    }
    Form_Unload();
    evento->accept();
}

void frmPrincipal::Form_Unload() {
    if (m_descargado)
        return;
    m_descargado = true;
    m_comun.LiberaObjetos();
    m_comun.sueltaCorrida();
    // Outside an event loop exit() would leave a quit pending that ends the next dialog at once.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(m_codigo);
}

void frmPrincipal::mouseDoubleClickEvent(QMouseEvent* evento) {
    // The background only: the labels and buttons are not the window.
    if (!childAt(evento->position().toPoint()) && m_e.oDeArchivos && !m_e.ajustes.ruta().isEmpty())
        m_e.oDeArchivos->AbreDocumento(m_e.ajustes.ruta(), 0, 1);
    QWidget::mouseDoubleClickEvent(evento);
}

void frmPrincipal::ponProgreso(const QString& texto) {
    if (QThread::currentThread() == thread()) {
        m_Label1->setText(CajasDeMensaje::paraMostrar(texto));
        return;
    }
    // Not waited for: a blocking call per row would hold the job up for every repaint.
    QMutexLocker cerrado(&m_mutexProgreso);
    m_progresoPendiente = texto;
    if (m_progresoEnCamino)
        return;
    m_progresoEnCamino = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QString ultimo;
            {
                QMutexLocker cerrado(&m_mutexProgreso);
                ultimo = m_progresoPendiente;
                m_progresoEnCamino = false;
            }
            m_Label1->setText(CajasDeMensaje::paraMostrar(ultimo));
        },
        Qt::QueuedConnection);
}

void frmPrincipal::muestraProgreso(bool visible) {
    HiloDeTrabajo::enElHiloDe(this, [&] {
        m_Label1->setVisible(visible);
        if (visible)
            m_lblEstado->hide();
    });
}

void frmPrincipal::habilita(bool habilitada) {
    HiloDeTrabajo::enElHiloDe(this, [&] {
        setEnabled(habilitada);
        // Painted now: the window's thread may be about to start a job.
        if (isVisible())
            repaint();
    });
}

void frmPrincipal::cursorEspera(bool espera) {
    if (QThread::currentThread() != thread()) {
        HiloDeTrabajo::enElHiloDe(this, [&] { cursorEspera(espera); });
        return;
    }
    if (espera == m_enEspera)
        return;
    m_enEspera = espera;
    if (espera)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmPrincipal::repinta() {
    // A job on its own thread needs nothing: the window's thread paints meanwhile.
    if (QThread::currentThread() == thread())
        QCoreApplication::processEvents();
}

bool frmPrincipal::pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) {
    return m_cajas.pregunta(texto, titulo, noPorDefecto);
}

void frmPrincipal::avisa(const QString& texto, const QString& titulo, Icono i) {
    m_cajas.avisaConOpcion(texto, titulo, i, {});
}

bool frmPrincipal::avisaConOpcion(const QString& texto, const QString& titulo, Icono i, const QString& opcion) {
    return m_cajas.avisaConOpcion(texto, titulo, i, opcion);
}

std::optional<QString> frmPrincipal::pideTexto(const QString& texto, const QString& titulo, const QString& inicial) {
    return m_cajas.pideTexto(texto, titulo, inicial);
}
