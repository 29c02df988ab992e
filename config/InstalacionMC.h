#pragma once
#include "ArchivoDeAjustes.h"

#include <BasesDD.h>
#include <DelRegistro.h>
#include <Utilerias.h>

#include <QString>

struct Entorno;

// The host POS installation this program works beside: its Mesaclara.ini keeps, in section
// "Mesaclara Premium", where the host's MySQL database is and with which account. What this
// program needs and the host left out is completed in one rewrite, so the file is never found
// half completed; the user and password are kept enciphered with the installation's own key.
class InstalacionMC {
public:
    // Whether the folder is an installation (the host component finds its settings file).
    bool busca(hostlib::DelRegistro& registro, QString ruta);
    QString archivo() const { return m_ajustes.ruta(); }

    // Completes and stores the missing MySQL keys, enciphers anew what an older version stored
    // with the program folder's key, and loads server, port, user and password into local.
    // Raises hostlib::Error, naming the file, when the missing keys cannot be stored or a value
    // cannot be deciphered.
    void cargaEn(hostlib::BasesDD& local, Entorno& e);

private:
    // A user or password in plain form; *recifrado gets it enciphered with the installation's
    // key when it was stored with the program folder's.
    QString descifra(const QString& clave, const QString& guardado, const Entorno& e, QString* recifrado) const;

    ArchivoDeAjustes m_ajustes;
    hostlib::Utilerias m_delHost;
};
