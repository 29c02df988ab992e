#pragma once
#include "CajasDeMensaje.h"
#include "Corredores.h"
#include "modComun.h"

#include <Pantalla.h>

#include <QMutex>
#include <QWidget>

class PanelDeEstado;
class QLabel;
class QPushButton;

// The program's one window: the connection summary, the six job buttons with their questions,
// the progress panel, and the unattended runs of the command-line switches. It is also the
// person's screen for the jobs (Pantalla) while it lives.
class frmPrincipal : public QWidget, public Pantalla {
    Q_OBJECT
public:
    // lineaDeComandos: the arguments joined by blanks. With a switch in it nothing may wait for a
    // person, so messages and questions go to the log (questions answered No).
    frmPrincipal(modComun& comun, const QString& lineaDeComandos, QWidget* parent = nullptr);
    ~frmPrincipal() override;

    // Start-up. False when the host check or an error stopped it: the window must not be shown.
    bool Form_Load();
    // The command line, the first time the window becomes active.
    void Form_Activate();

    // Replaceable so that tests see which runner ran.
    Corredores corredores;

    int codigoSalida() const { return m_codigo; }
    bool desatendido() const { return m_desatendido; }
    // Label3's caption as the program builds it (a lone carriage return in it).
    QString captionLabel3() const { return m_captionLabel3; }

    // Pantalla
    void ponProgreso(const QString& texto) override;
    void muestraProgreso(bool visible) override;
    void habilita(bool habilitada) override;
    void cursorEspera(bool espera) override;
    void repinta() override;
    bool pregunta(const QString& texto, const QString& titulo, bool noPorDefecto) override;
    void avisa(const QString& texto, const QString& titulo, Icono icono) override;
    bool avisaConOpcion(const QString& texto, const QString& titulo, Icono icono, const QString& opcion) override;
    std::optional<QString> pideTexto(const QString& texto, const QString& titulo, const QString& inicial) override;

protected:
    bool event(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    void mouseDoubleClickEvent(QMouseEvent* evento) override;

private:
    QRect desdeTwips(int izquierda, int arriba, int ancho, int alto) const;
    // A panel of the design: this one, or a new label.
    QLabel* creaPanel(const QString& nombre, int izquierda, int arriba, int ancho, int alto, QLabel* panel = nullptr);
    QPushButton* creaBoton(const QString& nombre, const QString& caption, int arriba);
    void ponLabel2(const QString& texto);
    void ponToolTips();

    // Asks (unless pregunta is empty), then runs the job; an error ends the program.
    void botonPulsado(const QString& pregunta, const QString& titulo, const QString& nombre,
                      std::function<void()> Corredores::*corredor);
    // Busy from the moment the job is asked for: its first statement may wait long on a server.
    // conectando: the progress panel says so (not for a job that asks its own questions first).
    void ocupaVentana(const QString& nombre, bool conectando);
    enum class Fin { Termino, Rechazado, Error };
    // Error: shown, and the program ends. Rechazado: another instance runs a job (the person was
    // told; an unattended run ends with modComun::kEstadoOcupado).
    Fin corre(const QString& nombre, std::function<void()> Corredores::*corredor, bool conectando = true);
    void falla(const QString& descripcion);
    // A close asked for during the switches' run, honoured before the job named: logged, status 1.
    void terminaPorCierre(const QString& siguiente);
    void Form_Unload();

    modComun& m_comun;
    Entorno& m_e;
    QString m_lineaDeComandos;
    const bool m_desatendido;
    CajasDeMensaje m_cajas;
    bool m_bPrimeraVez = true;
    bool m_ocupado = false;
    bool m_enLineaDeComandos = false;
    bool m_enEspera = false;
    bool m_descargado = false;
    bool m_cierrePendiente = false; // a close came while a job ran; done when it ends
    int m_codigo = 0;
    QString m_captionLabel3;
    // A job sets the progress caption for every row; only the latest reaches the window, once the
    // window's thread gets to it.
    QMutex m_mutexProgreso;
    QString m_progresoPendiente;
    bool m_progresoEnCamino = false;

    QLabel* m_Label3 = nullptr;
    QLabel* m_Label2 = nullptr;
    QLabel* m_Label1 = nullptr;
    // When the record of runs says the synchronisation is late or failing, one line there at start.
    PanelDeEstado* m_lblEstado = nullptr;
    QPushButton* m_cmdLeerCtes = nullptr;
    QPushButton* m_cmdGrabarVtas = nullptr;
    QPushButton* m_cmdLeerPromociones = nullptr;
    QPushButton* m_cmdPuntos = nullptr;
    QPushButton* m_cmdTarjetas = nullptr;
    QPushButton* m_cmdComprobarPuntos = nullptr;
};
