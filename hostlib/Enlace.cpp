#include "Enlace.h"

#include "CertificadoDelServidor.h"
#include "EnlaceCerrado.h"
#include "Error.h"
#include "MotivoEnEspanol.h"
#include "Simulacion.h"

#include <QFile>
#include <QFileInfo>

#include <mysql.h>

#include <algorithm>

namespace hostlib {

namespace {

constexpr unsigned kSegundosParaConectar = 5;

// The client library's error for a TLS handshake that failed (CR_SSL_CONNECTION_ERROR).
constexpr int kErrorDeTLS = 2026;
// The link died while the client waited (CR_SERVER_LOST), or was already dead (CR_SERVER_GONE_ERROR).
constexpr int kEnlacePerdido = 2013;
constexpr int kEnlaceIdo = 2006;

// The server refused the statement itself. The client library's own errors (2000 to 2999: link
// lost, server gone) are no refusal, nor a lock wait, a deadlock (which undoes the whole
// transaction), an interrupted statement, a server shutting down or a killed connection.
bool esRechazo(int codigo) {
    static const QList<int> kNoSonRechazo = {1053, 1205, 1213, 1290, 1317, 1927};
    return codigo > 0 && (codigo < 2000 || codigo >= 3000) && !kNoSonRechazo.contains(codigo);
}

} // namespace

Enlace::Enlace(const Parametros& p)
    : m_base(p.base), m_servidor(p.servidor), m_puerto(p.puerto), m_usuario(p.usuario),
      m_tlsPedido(p.intentaTLS || p.requiereTLS || !p.certificadoCA.isEmpty()),
      m_segundosDeEspera(p.segundosDeEspera > 0 ? p.segundosDeEspera : kSegundosDeEsperaPorDefecto) {
    QString motivo;
    try {
        motivo = conecta(p);
    } catch (const Error& e) {
        motivo = e.mensaje();
    }
    if (motivo.isEmpty()) {
        try {
            revisaTLS(p);
            preparaSesion();
            m_mariadb = QByteArray(mysql_get_server_info(m_mysql)).contains("MariaDB");
            if (Simulacion::activa())
                simula(QStringLiteral("START TRANSACTION"));
            return;
        } catch (const Error& e) {
            motivo = e.mensaje();
        }
    }
    if (!p.password.isEmpty())
        motivo.replace(p.password, QStringLiteral("****"));
    if (m_mysql)
        mysql_close(m_mysql);
    throw Error(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(descripcion(), motivo));
}

// One handshake does it all: the character set, the timeouts, TLS and the database go with the
// login, so no statement of its own follows it. The reason it failed, or empty.
QString Enlace::conecta(const Parametros& p) {
    m_mysql = mysql_init(nullptr);
    if (!m_mysql)
        return QStringLiteral("no hubo memoria para la conexión");
    // A server that does not answer must not freeze the program: not while connecting, nor in the
    // middle of a statement (a frozen server, a relay that stops forwarding).
    const unsigned paraConectar = std::min(kSegundosParaConectar, unsigned(m_segundosDeEspera));
    const unsigned espera = unsigned(m_segundosDeEspera);
    mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &paraConectar);
    mysql_optionsv(m_mysql, MYSQL_OPT_READ_TIMEOUT, &espera);
    mysql_optionsv(m_mysql, MYSQL_OPT_WRITE_TIMEOUT, &espera);
    mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    opcionesTLS(p);
    m_cargaLocal = p.cargaLocal;
    if (m_cargaLocal)
        m_carga.instala(m_mysql);
    const QByteArray servidor = p.servidor.toUtf8(), usuario = p.usuario.toUtf8(), password = p.password.toUtf8(),
                     base = p.base.toUtf8();
    // Several statements in one packet: the session's set-up and a job's batches may take them.
    if (mysql_real_connect(m_mysql, servidor.isEmpty() ? nullptr : servidor.constData(), usuario.constData(),
                           password.constData(), base.isEmpty() ? nullptr : base.constData(),
                           unsigned(std::max(0, p.puerto)), nullptr, CLIENT_MULTI_STATEMENTS))
        return {};
    const int codigo = int(mysql_errno(m_mysql));
    const QString texto = QString::fromUtf8(mysql_error(m_mysql)).trimmed();
    if (codigo == kErrorDeTLS || texto.startsWith(QStringLiteral("TLS/SSL")))
        return p.certificadoCA.isEmpty()
                   ? QStringLiteral("no se pudo establecer la conexión cifrada (TLS): %1").arg(texto)
                   : QStringLiteral("el certificado del servidor no se pudo verificar con el certificado CA \"%1\": %2")
                         .arg(p.certificadoCA, texto);
    // A database that does not exist or is not this user's comes here too, in the server's words.
    return MotivoEnEspanol::de(codigo, texto);
}

Enlace::~Enlace() {
    // Closing would roll back as well; said aloud so that a pooled link could never keep it.
    if (Simulacion::activa())
        envia(QByteArrayLiteral("ROLLBACK"));
    mysql_close(m_mysql);
}

bool Enlace::sigueAbierta() const {
    // While a result is still being fetched (a job walks the host's tickets as it writes to the
    // platform), the bytes waiting are that result: only the link's end counts then, as over TLS.
    const bool ilegible = mysql_get_ssl_cipher(m_mysql) != nullptr || m_mysql->status != MYSQL_STATUS_READY;
    return !enlaceCerrado(quintptr(mysql_get_socket(m_mysql)), ilegible);
}

QString Enlace::descripcion() const {
    return QStringLiteral("%1:%2/%3 (usuario %4)").arg(m_servidor).arg(m_puerto).arg(m_base, m_usuario);
}

// Any TLS option makes the library ask for TLS when the server offers it; on a server that does
// not, it goes on unencrypted without a word, which is why revisaTLS looks afterwards. A CA file
// also makes it verify the server's certificate chain (not the host name: revisaTLS checks that).
// An empty cipher list keeps the library's own and verifies nothing during the handshake.
void Enlace::opcionesTLS(const Parametros& p) {
    if (!p.certificadoCA.isEmpty()) {
        const QFileInfo ca(p.certificadoCA);
        if (!ca.exists())
            throw Error(QStringLiteral("no se encontró el certificado CA \"%1\"").arg(p.certificadoCA));
        if (!ca.isFile() || !ca.isReadable())
            throw Error(QStringLiteral("no se puede leer el certificado CA \"%1\"").arg(p.certificadoCA));
        const QByteArray ruta = QFile::encodeName(ca.absoluteFilePath());
        mysql_ssl_set(m_mysql, nullptr, nullptr, ruta.constData(), nullptr, nullptr);
        return;
    }
    if (p.intentaTLS || p.requiereTLS)
        mysql_ssl_set(m_mysql, nullptr, nullptr, nullptr, nullptr, "");
}

// Whether the link came out encrypted, as the client library sees it. A link that must be encrypted
// and is not is refused here, before the program sends anything over it.
QString Enlace::revisaTLS(const Parametros& p) {
    if (!p.intentaTLS && !p.requiereTLS && p.certificadoCA.isEmpty())
        return {};
    // The client library's own view of the link costs no round trip.
    m_cifrado = cifradoSegunElCliente().trimmed();

    if (!m_cifrado.isEmpty()) {
        // Only an opportunistic link (TLS when offered, nothing demanded) goes unverified.
        if (!p.certificadoCA.isEmpty() || p.requiereTLS) {
            const QString motivo = CertificadoDelServidor::revisa(manija(), p.servidor, p.certificadoCA);
            if (!motivo.isEmpty())
                throw Error(motivo);
        }
        return m_cifrado;
    }
    if (!p.certificadoCA.isEmpty())
        throw Error(QStringLiteral("el servidor no ofrece conexión cifrada (TLS) y el archivo de configuración nombra "
                                   "el certificado CA \"%1\" para verificarlo")
                        .arg(p.certificadoCA));
    if (p.requiereTLS)
        throw Error(
            QStringLiteral("el servidor no ofrece conexión cifrada (TLS) y el archivo de configuración la exige"));
    return {};
}

// The client library's own view of the link's encryption: no round trip to the server.
QString Enlace::cifradoSegunElCliente() const {
    const char* cifrado = mysql_get_ssl_cipher(m_mysql);
    return cifrado ? QString::fromLatin1(cifrado) : QString();
}

QString Enlace::resumenDelEnlace() const {
    const QString cifrado = m_tlsPedido ? m_cifrado : cifradoSegunElCliente();
    return cifrado.isEmpty() ? descripcion() + QStringLiteral(", sin TLS (enlace sin cifrar)")
                             : descripcion() + QStringLiteral(", TLS con cifrado ") + cifrado;
}

// Session settings only, and the server's own sql_mode kept: forcing strict mode on a server
// without it would refuse every insert into a table that has a NOT NULL column without a default
// that the program does not fill (a column the installation added). The program checks what it
// converts itself (textoQueCabe, paraColumna). NO_BACKSLASH_ESCAPES must be off because
// escapaLiteral escapes backslashes.
// One round trip, worked out by the server from its own mode (the database was chosen by the login):
// over a slow link each round trip counts.
// A result fetched as it is walked (flujo) waits on the server while the job stores a batch on
// the other database, which may take up to that database's wait: the server must not give up on
// this link sooner.
void Enlace::preparaSesion() {
    const QString sql =
        QStringLiteral("SET NAMES utf8mb4, SESSION net_write_timeout = GREATEST(@@SESSION.net_write_timeout, %1), "
                       "SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                       "',NO_BACKSLASH_ESCAPES,', ','))")
            .arg(2 * m_segundosDeEspera + 60);
    if (!envia(sql.toUtf8()))
        falla(QStringLiteral("preparar la sesión"), sql, motivoDelCliente());
}

bool Enlace::envia(const QByteArray& texto, Resultado* resultado) const {
    if (mysql_real_query(m_mysql, texto.constData(), static_cast<unsigned long>(texto.size())) != 0)
        return false;
    MYSQL_RES* filas = mysql_store_result(m_mysql);
    // No rows where rows were due: the answer was cut short.
    if (!filas && mysql_field_count(m_mysql) != 0)
        return false;
    Resultado primero(filas, qint64(mysql_affected_rows(m_mysql)), qint64(mysql_insert_id(m_mysql)));
    // The answers to the other statements of the text, each read so that a failure among them is
    // reported and the link is ready for the next statement.
    while (mysql_more_results(m_mysql)) {
        const int estado = mysql_next_result(m_mysql);
        if (estado > 0)
            return false;
        if (estado < 0)
            break;
        if (MYSQL_RES* otras = mysql_store_result(m_mysql))
            mysql_free_result(otras);
        else if (mysql_field_count(m_mysql) != 0)
            return false;
    }
    if (resultado)
        *resultado = std::move(primero);
    return true;
}

bool Enlace::enviaVarias(const QByteArray& texto, const CargaEnMemoria::Fuente* fuente, QList<Respuesta>& respuestas) {
    respuestas.clear();
    m_carga.pon(fuente);
    bool bien = mysql_real_query(m_mysql, texto.constData(), static_cast<unsigned long>(texto.size())) == 0;
    while (bien) {
        if (MYSQL_RES* filas = mysql_store_result(m_mysql))
            mysql_free_result(filas);
        else if (mysql_field_count(m_mysql) != 0)
            bien = false; // rows were due and did not come: the answer was cut short
        if (!bien)
            break;
        respuestas.append({qint64(mysql_affected_rows(m_mysql)), qint64(mysql_insert_id(m_mysql)),
                           mysql_warning_count(m_mysql)});
        if (!mysql_more_results(m_mysql))
            break;
        bien = mysql_next_result(m_mysql) == 0;
    }
    const std::exception_ptr falla = m_carga.falla();
    m_carga.pon(nullptr);
    if (falla)
        std::rethrow_exception(falla);
    return bien;
}

Resultado Enlace::pregunta(const QString& que, const QString& sql) const {
    Resultado r;
    QElapsedTimer reloj;
    reloj.start();
    if (!envia(sql.toUtf8(), &r))
        falla(que, sql, motivoDelCliente(reloj), codigoDelError());
    return r;
}

int Enlace::codigoDelError() const {
    return int(mysql_errno(m_mysql));
}

QString Enlace::motivoDelCliente(const QElapsedTimer& reloj) const {
    const int codigo = codigoDelError();
    const QString motivo = QString::fromUtf8(mysql_error(m_mysql)).trimmed();
    // The link lost after the whole wait: the server (or something between) stopped answering.
    if ((codigo == kEnlacePerdido || codigo == kEnlaceIdo) &&
        reloj.elapsed() >= qint64(m_segundosDeEspera) * 1000 - 500)
        return QStringLiteral("el servidor no respondió en %1 segundos mientras se esperaba la respuesta a la "
                              "sentencia de abajo (límite \"Segundos de espera de las bases de datos\"); se dejó la "
                              "conexión: %2")
            .arg(m_segundosDeEspera)
            .arg(motivo);
    return MotivoEnEspanol::de(codigo, motivo);
}

QString Enlace::motivoDelCliente() const {
    return MotivoEnEspanol::de(codigoDelError(), QString::fromUtf8(mysql_error(m_mysql)).trimmed());
}

void Enlace::falla(const QString& que, const QString& sql, const QString& motivo, int codigo, qsizetype largo) const {
    // A batch's statement can run to megabytes; its beginning says which statement it was.
    if (largo < 0)
        largo = sql.size();
    const QString sentencia =
        largo <= kLargoMostrado
            ? sql
            : sql.left(kLargoMostrado) + QStringLiteral("… (%1 caracteres más)").arg(largo - kLargoMostrado);
    throw Error(QStringLiteral("Error al %1 en la base de datos %2: %3\nSentencia: %4")
                    .arg(que, descripcion(), motivo, sentencia),
                esRechazo(codigo), pideReintentar(codigo));
}

bool Enlace::pideReintentar(int codigo) {
    return codigo == 1213 || codigo == 1205;
}

// In a simulation the connection's one transaction is never ended: the jobs' own transactions
// become savepoints inside it.
void Enlace::simula(const QString& sql) const {
    pregunta(QStringLiteral("simular"), sql);
}

} // namespace hostlib
