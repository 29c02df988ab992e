#include "Enlace.h"

#include "CertificadoDelServidor.h"
#include "EnlaceCerrado.h"
#include "Error.h"
#include "MotivoEnEspanol.h"
#include "Simulacion.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include <mysql.h>

#include <algorithm>
#include <atomic>

namespace hostlib {

namespace {

constexpr int kSegundosParaConectar = 5;

// The client library's error for a TLS handshake that failed (CR_SSL_CONNECTION_ERROR).
const QString kErrorDeTLS = QStringLiteral("2026");
// The link died while the client waited (CR_SERVER_LOST), or was already dead (CR_SERVER_GONE_ERROR).
const QString kEnlacePerdido = QStringLiteral("2013");
const QString kEnlaceIdo = QStringLiteral("2006");

std::atomic<qint64> s_conexiones{0};

// The server refused the statement itself. The client library's own errors (2000 to 2999: link
// lost, server gone) are no refusal, nor a lock wait, a deadlock (which undoes the whole
// transaction), an interrupted statement, a server shutting down or a killed connection.
bool esRechazo(int codigo) {
    static const QList<int> kNoSonRechazo = {1053, 1205, 1213, 1290, 1317, 1927};
    return codigo > 0 && (codigo < 2000 || codigo >= 3000) && !kNoSonRechazo.contains(codigo);
}

// The error's own text: the server's or the client library's, else the driver's.
QString textoDe(const QSqlError& e) {
    const QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

} // namespace

Enlace::Enlace(const Parametros& p)
    : m_nombre(QStringLiteral("lq-conexion-%1").arg(++s_conexiones)), m_base(p.base), m_servidor(p.servidor),
      m_puerto(p.puerto), m_usuario(p.usuario),
      m_tlsPedido(p.intentaTLS || p.requiereTLS || !p.certificadoCA.isEmpty()),
      m_segundosDeEspera(p.segundosDeEspera > 0 ? p.segundosDeEspera : kSegundosDeEsperaPorDefecto) {
    QString motivo;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), m_nombre);
        if (!db.isValid()) {
            motivo = QStringLiteral("el controlador QMYSQL no está disponible");
        } else {
            db.setHostName(p.servidor);
            db.setPort(p.puerto);
            db.setUserName(p.usuario);
            db.setPassword(p.password);
            // The database is chosen by the session's first statement (preparaSesion): given here,
            // the driver would spend a round trip of its own selecting it again after connecting.
            // A server that does not answer must not freeze the program: not while connecting, nor
            // in the middle of a statement (a frozen server, a relay that stops forwarding).
            QString opciones = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                              "MYSQL_OPT_WRITE_TIMEOUT=%2")
                                   .arg(std::min(kSegundosParaConectar, m_segundosDeEspera))
                                   .arg(m_segundosDeEspera);
            try {
                opciones += opcionesTLS(p);
            } catch (const Error& e) {
                motivo = e.mensaje();
            }
            if (motivo.isEmpty()) {
                db.setConnectOptions(opciones);
                db.setNumericalPrecisionPolicy(QSql::HighPrecision);
                if (!db.open()) {
                    const QSqlError error = db.lastError();
                    const QString texto = textoDe(error);
                    motivo = motivoDe(error);
                    if (error.nativeErrorCode() == kErrorDeTLS || texto.startsWith(QStringLiteral("TLS/SSL")))
                        motivo = p.certificadoCA.isEmpty()
                                     ? QStringLiteral("no se pudo establecer la conexión cifrada (TLS): %1").arg(texto)
                                     : QStringLiteral("el certificado del servidor no se pudo verificar con el "
                                                      "certificado CA \"%1\": %2")
                                           .arg(p.certificadoCA, texto);
                }
            }
        }
    }
    if (motivo.isEmpty()) {
        try {
            revisaTLS(p);
            preparaSesion();
            if (MYSQL* mysql = static_cast<MYSQL*>(manija()))
                m_mariadb = QByteArray(mysql_get_server_info(mysql)).contains("MariaDB");
            if (Simulacion::activa())
                simula(QStringLiteral("START TRANSACTION"));
            return;
        } catch (const Error& e) {
            motivo = e.mensaje();
        }
    }
    if (!p.password.isEmpty())
        motivo.replace(p.password, QStringLiteral("****"));
    {
        QSqlDatabase db = QSqlDatabase::database(m_nombre, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_nombre);
    throw Error(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(descripcion(), motivo));
}

Enlace::~Enlace() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_nombre, false);
        // Closing would roll back as well; said aloud so that a pooled link could never keep it.
        if (Simulacion::activa() && db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_nombre);
}

bool Enlace::sigueAbierta() const {
    if (!bd().isOpen())
        return false;
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    // Without the client library there is no way to look short of a round trip.
    if (!mysql)
        return true;
    // While a result is still being fetched (a job walks the host's tickets as it writes to the
    // platform), the bytes waiting are that result: only the link's end counts then, as over TLS.
    const bool ilegible = mysql_get_ssl_cipher(mysql) != nullptr || mysql->status != MYSQL_STATUS_READY;
    return !enlaceCerrado(quintptr(mysql_get_socket(mysql)), ilegible);
}

QString Enlace::descripcion() const {
    return QStringLiteral("%1:%2/%3 (usuario %4)").arg(m_servidor).arg(m_puerto).arg(m_base, m_usuario);
}

QSqlDatabase Enlace::bd() const {
    return QSqlDatabase::database(m_nombre, false);
}

// Any SSL_ option makes the driver ask for TLS when the server offers it; on a server that does not,
// it goes on unencrypted without a word, which is why revisaTLS looks afterwards. SSL_CA also makes
// it verify the server's certificate chain (not the host name: revisaTLS checks that). An empty
// SSL_CIPHER keeps the library's own cipher list and verifies nothing during the handshake. The driver splits options
// at ';' and squeezes blanks, so a path with either cannot be passed.
QString Enlace::opcionesTLS(const Parametros& p) const {
    if (!p.certificadoCA.isEmpty()) {
        const QFileInfo ca(p.certificadoCA);
        if (!ca.exists())
            throw Error(QStringLiteral("no se encontró el certificado CA \"%1\"").arg(p.certificadoCA));
        if (!ca.isFile() || !ca.isReadable())
            throw Error(QStringLiteral("no se puede leer el certificado CA \"%1\"").arg(p.certificadoCA));
        const QString ruta = ca.absoluteFilePath();
        if (ruta.contains(u';') || ruta != ruta.simplified())
            throw Error(QStringLiteral("la ruta del certificado CA \"%1\" lleva ';' o espacios seguidos, que el "
                                       "controlador de MySQL no acepta")
                            .arg(ruta));
        return QStringLiteral(";SSL_CA=") + ruta;
    }
    if (p.intentaTLS || p.requiereTLS)
        return QStringLiteral(";SSL_CIPHER=");
    return {};
}

// Whether the link came out encrypted, in the words of both ends: the client library (when it can
// be reached) and the server's status for this session. A link that must be encrypted and is not
// is refused here, before the program sends anything over it.
QString Enlace::revisaTLS(const Parametros& p) {
    if (!p.intentaTLS && !p.requiereTLS && p.certificadoCA.isEmpty())
        return {};
    // The client library's own view of the link costs no round trip; the server is asked only
    // when the library cannot be reached.
    bool conocido = false;
    const QString delCliente = cifradoSegunElCliente(&conocido);
    if (conocido) {
        m_cifrado = delCliente.trimmed();
    } else {
        QSqlQuery q(bd());
        if (!q.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")))
            falla(QStringLiteral("leer el cifrado de la conexión"), q.lastQuery(), motivoDe(q.lastError()));
        m_cifrado = q.next() ? q.value(1).toString().trimmed() : QString();
    }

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
QString Enlace::cifradoSegunElCliente(bool* conocido) const {
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    *conocido = mysql != nullptr;
    const char* cifrado = mysql ? mysql_get_ssl_cipher(mysql) : nullptr;
    return cifrado ? QString::fromLatin1(cifrado) : QString();
}

QString Enlace::resumenDelEnlace() const {
    bool conocido = false;
    QString cifrado = m_tlsPedido ? m_cifrado : cifradoSegunElCliente(&conocido);
    if (!m_tlsPedido && !conocido)
        return descripcion() + QStringLiteral(", TLS: no se pudo saber");
    return cifrado.isEmpty() ? descripcion() + QStringLiteral(", sin TLS (enlace sin cifrar)")
                             : descripcion() + QStringLiteral(", TLS con cifrado ") + cifrado;
}

// The client library's handle of this connection (MYSQL*), or null when the driver does not give one.
void* Enlace::manija() const {
    const QVariant h = bd().driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<void* const*>(h.constData());
}

// Session settings only, and the server's own sql_mode kept: forcing strict mode on a server
// without it would refuse every insert into a table that has a NOT NULL column without a default
// that the program does not fill (a column the installation added). The program checks what it
// converts itself (textoQueCabe, paraColumna). NO_BACKSLASH_ESCAPES must be off because
// escapaLiteral escapes backslashes.
// One round trip, worked out by the server from its own mode, that also chooses the database: over
// a slow link each round trip counts.
// A result fetched as it is walked (flujo) waits on the server while the job stores a batch on
// the other database, which may take up to that database's wait: the server must not give up on
// this link sooner.
void Enlace::preparaSesion() {
    const QString ajustes =
        QStringLiteral("SET NAMES utf8mb4, SESSION net_write_timeout = GREATEST(@@SESSION.net_write_timeout, %1), "
                       "SESSION sql_mode = TRIM(BOTH ',' FROM REPLACE(CONCAT(',', @@SESSION.sql_mode, ','), "
                       "',NO_BACKSLASH_ESCAPES,', ','))")
            .arg(2 * m_segundosDeEspera + 60);
    QString usa;
    if (!m_base.isEmpty())
        usa = QStringLiteral("USE `") + QString(m_base).replace(u'`', QStringLiteral("``")) + u'`';
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    if (!mysql) {
        for (const QString& sql : {ajustes, usa}) {
            QSqlQuery q(bd());
            if (!sql.isEmpty() && !q.exec(sql))
                falla(QStringLiteral("preparar la sesión"), sql, motivoDe(q.lastError()));
        }
        return;
    }
    // Both statements in one packet (the driver connects with CLIENT_MULTI_STATEMENTS); each
    // answer is read, so that a database that cannot be used is reported, not passed over.
    const QString sql = usa.isEmpty() ? ajustes : ajustes + QStringLiteral("; ") + usa;
    const QByteArray texto = sql.toUtf8();
    int estado = mysql_real_query(mysql, texto.constData(), static_cast<unsigned long>(texto.size()));
    while (estado == 0) {
        if (MYSQL_RES* r = mysql_store_result(mysql))
            mysql_free_result(r);
        else if (mysql_errno(mysql) != 0)
            break; // an answer cut short is a failure, not the last answer
        estado = mysql_next_result(mysql);
    }
    if (estado == 0)
        estado = 1;
    if (estado > 0) {
        // A database that does not exist or is not this user's: the server's words alone, as when
        // the connection itself names it.
        constexpr unsigned kBaseDesconocida = 1049, kBaseAjena = 1044;
        const unsigned codigo = mysql_errno(mysql);
        if (codigo == kBaseDesconocida || codigo == kBaseAjena)
            throw Error(motivoDelCliente());
        falla(QStringLiteral("preparar la sesión"), sql, motivoDelCliente());
    }
}

QString Enlace::motivoDe(const QSqlError& e) {
    return MotivoEnEspanol::de(e.nativeErrorCode().toInt(), textoDe(e));
}

QString Enlace::motivoDe(const QSqlError& e, const QElapsedTimer& reloj) const {
    return motivoDe(e.nativeErrorCode(), textoDe(e), reloj);
}

QString Enlace::motivoDe(const QString& codigo, const QString& motivo, const QElapsedTimer& reloj) const {
    // The link lost after the whole wait: the server (or something between) stopped answering.
    if ((codigo == kEnlacePerdido || codigo == kEnlaceIdo) &&
        reloj.elapsed() >= qint64(m_segundosDeEspera) * 1000 - 500)
        return QStringLiteral("el servidor no respondió en %1 segundos mientras se esperaba la respuesta a la "
                              "sentencia de abajo (límite \"Segundos de espera de las bases de datos\"); se dejó la "
                              "conexión: %2")
            .arg(m_segundosDeEspera)
            .arg(motivo);
    return MotivoEnEspanol::de(codigo.toInt(), motivo);
}

QString Enlace::motivoDelCliente() const {
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    return MotivoEnEspanol::de(int(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)));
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
    QSqlQuery q(bd());
    if (!q.exec(sql))
        falla(QStringLiteral("simular"), sql, motivoDe(q.lastError()));
}

} // namespace hostlib
