#pragma once
#include <Bitacora.h>
#include <Entorno.h>

#include <functional>

// The program-wide state of one run (the component objects, the unattended flag, the log) and the
// start-up steps that the window and the headless run share.
class modComun {
public:
    // carpeta: the program folder, which holds the settings file, the key, the report and the log.
    explicit modComun(const QString& carpeta);
    ~modComun();
    modComun(const modComun&) = delete;
    modComun& operator=(const modComun&) = delete;

    Entorno& e() { return m_e; }
    Bitacora& bitacora() { return m_bitacora; }

    // The executable's folder, or LQ_CARPETA when set (tests and the demo only).
    static QString carpetaDelPrograma();

    void CreaObjetos();
    void LiberaObjetos();

    // The load steps before the window is filled: the remote database object, the settings-file
    // path, the component objects, the host installation check and the settings. False when the
    // host check failed (the settings were then never read).
    bool Inicia();

    // " Servidor: ...\r  Base de datos: ..." and, in the development folder, "\r\n  Remoto: ...".
    QString TextoConexiones() const;

    // Runs one job between its start and end lines in the log. An error is logged and passed on.
    void corre(const QString& nombre, const std::function<void()>& corredor);

    void registraInicio(const QString& modo, const QString& lineaDeComandos);
    void registraFin(int codigo);

private:
    Bitacora m_bitacora;
    Entorno m_e;
};
