#pragma once
#include "CargaEnMemoria.h"
#include "Resultado.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

struct st_mysql;

namespace hostlib {

// The link to one database server: opened with its timeouts and, when asked, TLS whose
// certificate is checked before any statement; its session prepared (character set, escapes,
// database); described in the log's words; and the failure of a statement on it worded with
// where it happened. A simulation's one transaction begins and ends with the link.
class Enlace {
public:
    struct Parametros {
        QString servidor;
        int puerto = 3306;
        QString usuario;
        QString password;
        QString base;
        // The link to the platform crosses the internet. intentaTLS: encrypt when the server
        // offers TLS, go on unencrypted when it does not. requiereTLS: refuse an unencrypted link.
        // certificadoCA: the server's certificate chain must verify against this PEM file;
        // naming one also refuses an unencrypted link, since there would be no certificate to
        // verify. With requiereTLS and no CA file the chain must verify against the system's
        // authorities. Either way the certificate must name servidor. The check is made on the
        // link's TLS session right after the login, before any statement.
        bool intentaTLS = false;
        bool requiereTLS = false;
        QString certificadoCA;
        // Read and write timeout: a server (or a relay) that stops answering in the middle of a
        // statement ends it with an error after this many seconds instead of holding the run for
        // ever. 0: kSegundosDeEsperaPorDefecto.
        int segundosDeEspera = 0;
        // Large batches may go as LOAD DATA LOCAL INFILE from memory (CargaEnMemoria): one round
        // trip more than a statement, far less of the server's time than parsing the rows.
        bool cargaLocal = true;
    };

    // Long enough for the biggest statement a job sends (a batch of thousands of rows, a lock
    // wait of the host's InnoDB, 50 s by default), short enough for a nightly run to end.
    static constexpr int kSegundosDeEsperaPorDefecto = 120;

    // The beginning of a statement that the log shows; the rest is only counted.
    static constexpr qsizetype kLargoMostrado = 300;

    // Opens at once; raises hostlib::Error (server, port, user, database and the server's
    // message, never the password) when the server refuses or does not answer in time.
    explicit Enlace(const Parametros& p);
    ~Enlace();
    Enlace(const Enlace&) = delete;
    Enlace& operator=(const Enlace&) = delete;

    // The client library's handle of this link (MYSQL*).
    st_mysql* manija() const { return m_mysql; }

    // Sends one statement and reads its whole answer (every answer, when the text holds several),
    // neither counted nor simulated: the caller does that. False when the server or the link
    // failed; codigoDelError and motivoDelCliente say why. resultado, when given, takes the rows
    // of the first answer and what it changed.
    bool envia(const QByteArray& texto, Resultado* resultado = nullptr) const;
    // A statement of this layer's own (metadata, the lock): sent with envia, its failure raised
    // with falla as "Error al <que> ...".
    Resultado pregunta(const QString& que, const QString& sql) const;
    // What one statement of a text of several did: rows affected, id given, warnings left.
    struct Respuesta {
        qint64 filas = 0;
        qint64 id = 0;
        unsigned avisos = 0;
    };
    // As envia for a text of several statements that return no rows, each answer in respuestas;
    // on failure, respuestas holds the answers before the statement that failed. fuente: the file
    // of a LOAD DATA LOCAL INFILE among them that names CargaEnMemoria::kNombre; what it raises is
    // raised here once the server has answered.
    bool enviaVarias(const QByteArray& texto, const CargaEnMemoria::Fuente* fuente, QList<Respuesta>& respuestas);
    bool admiteCargaLocal() const { return m_cargaLocal; }
    int codigoDelError() const;

    QString base() const { return m_base; }
    QString descripcion() const; // "servidor:puerto/base (usuario lq)"
    QString cifrado() const { return m_cifrado; }
    QString resumenDelEnlace() const;
    int segundosDeEspera() const { return m_segundosDeEspera; }
    bool sigueAbierta() const;
    // Table value constructors spelt VALUES (...), (...).
    bool esMariaDB() const { return m_mariadb; }

    // A statement of the simulation's own (its transaction, its savepoints): neither counted nor
    // simulated.
    void simula(const QString& sql) const;

    // codigo: the server's or the client library's error number, which tells whether the server
    // refused the statement itself (Error::rechazadaPorElServidor) or asks for it again
    // (Error::reintentable); 0 when there is none. largo: the whole statement's length when sql is
    // only its beginning.
    [[noreturn]] void falla(const QString& que, const QString& sql, const QString& motivo, int codigo = 0,
                            qsizetype largo = -1) const;
    // The server undid the statement and asks for it again: a deadlock or a lock wait that ran out.
    static bool pideReintentar(int codigo);

    // The client library's last error on the link, with its reason in Spanish first.
    QString motivoDelCliente() const;
    // The same, saying so when the link was lost after the whole wait (the server stopped answering).
    QString motivoDelCliente(const QElapsedTimer& reloj) const;

private:
    QString conecta(const Parametros& p);
    void preparaSesion();
    void opcionesTLS(const Parametros& p);
    QString revisaTLS(const Parametros& p);
    QString cifradoSegunElCliente() const;

    st_mysql* m_mysql = nullptr;
    QString m_base;
    QString m_servidor;
    int m_puerto = 0;
    QString m_usuario;
    QString m_cifrado;
    bool m_tlsPedido = false;
    int m_segundosDeEspera = 0;
    bool m_mariadb = false;
    bool m_cargaLocal = false;
    CargaEnMemoria m_carga;
};

} // namespace hostlib
