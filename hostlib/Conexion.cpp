#include "Conexion.h"

#include "CertificadoDelServidor.h"
#include "EnlaceCerrado.h"
#include "Error.h"
#include "MotivoEnEspanol.h"
#include "Simulacion.h"
#include "TextoDeColumna.h"
#include "Utilerias.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QThread>
#include <QVariant>

#include <mysql.h>

#include <algorithm>
#include <functional>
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

// The server undid the statement and asks for it again: a deadlock or a lock wait that ran out.
bool pideReintentar(int codigo) {
    return codigo == 1213 || codigo == 1205;
}

// The pauses before each new try of a statement the server asks to repeat, growing so that the
// other transaction can end; when they run out the statement fails.
constexpr int kPausasAntesDeReintentar[] = {200, 500, 1000};

// The beginning of a statement that the log shows; the rest is only counted.
constexpr qsizetype kLargoMostrado = 300;

// Counts and scheduled failures are shared by every connection of the process.
QMutex s_candado;
QHash<QString, qint64> s_enviadas;
QHash<QString, int> s_fallas;

QMetaType::Type tipoDeColumna(const QString& tipoSql) {
    const QString t = tipoSql.toLower();
    if (t.endsWith(QStringLiteral("int")) || t == QStringLiteral("bit") || t == QStringLiteral("year"))
        return QMetaType::LongLong;
    if (t == QStringLiteral("decimal") || t == QStringLiteral("numeric") || t == QStringLiteral("float") ||
        t == QStringLiteral("double") || t == QStringLiteral("real"))
        return QMetaType::Double;
    if (t == QStringLiteral("date"))
        return QMetaType::QDate;
    if (t == QStringLiteral("time"))
        return QMetaType::QTime;
    if (t == QStringLiteral("datetime") || t == QStringLiteral("timestamp"))
        return QMetaType::QDateTime;
    return QMetaType::QString;
}

// Appends the text as a quoted literal, escaped as escapaLiteral escapes it; most texts need no
// escape at all and are copied whole.
void agregaTexto(QString& r, const QString& texto) {
    r += u'\'';
    bool limpio = true;
    for (const QChar c : texto) {
        const char16_t u = c.unicode();
        if (u == 0 || u == u'\n' || u == u'\r' || u == u'\\' || u == u'\'' || u == u'"' || u == 0x1A) {
            limpio = false;
            break;
        }
    }
    r += limpio ? texto : escapaLiteral(texto);
    r += u'\'';
}

// Statements are sized in UTF-8 bytes to fill the server's max_allowed_packet, less room for the
// protocol. Until the server is asked, the smallest packet a server may have (1 MB) is assumed. The
// cap keeps the statement (built once, in UTF-8) well inside the program's memory budget; more
// would save few round trips.
constexpr qsizetype kTextoSeguro = 256 * 1024;
constexpr qsizetype kTextoTope = 8 * 1024 * 1024;
constexpr qsizetype kMargenDelPaquete = 64 * 1024;

qsizetype textoMaximoPara(qint64 paquete) {
    return std::clamp<qint64>(paquete - kMargenDelPaquete, kTextoSeguro, kTextoTope);
}

// The error's own text: the server's or the client library's, else the driver's.
QString textoDe(const QSqlError& e) {
    const QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.text().trimmed() : t;
}

// The client library's last error on the link, with its reason in Spanish first.
QString motivoDelCliente(MYSQL* mysql) {
    return MotivoEnEspanol::de(int(mysql_errno(mysql)), QString::fromUtf8(mysql_error(mysql)));
}

} // namespace

Conexion::Conexion(const Parametros& p)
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

Conexion::~Conexion() {
    {
        QSqlDatabase db = QSqlDatabase::database(m_nombre, false);
        // Closing would roll back as well; said aloud so that a pooled link could never keep it.
        if (Simulacion::activa() && db.isOpen())
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_nombre);
}

bool Conexion::sigueAbierta() const {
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

QString Conexion::descripcion() const {
    return QStringLiteral("%1:%2/%3 (usuario %4)").arg(m_servidor).arg(m_puerto).arg(m_base, m_usuario);
}

QSqlDatabase Conexion::bd() const {
    return QSqlDatabase::database(m_nombre, false);
}

// Any SSL_ option makes the driver ask for TLS when the server offers it; on a server that does not,
// it goes on unencrypted without a word, which is why revisaTLS looks afterwards. SSL_CA also makes
// it verify the server's certificate chain (not the host name: revisaTLS checks that). An empty
// SSL_CIPHER keeps the library's own cipher list and verifies nothing during the handshake. The driver splits options at ';' and squeezes
// blanks, so a path with either cannot be passed.
QString Conexion::opcionesTLS(const Parametros& p) const {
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
QString Conexion::revisaTLS(const Parametros& p) {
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
QString Conexion::cifradoSegunElCliente(bool* conocido) const {
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    *conocido = mysql != nullptr;
    const char* cifrado = mysql ? mysql_get_ssl_cipher(mysql) : nullptr;
    return cifrado ? QString::fromLatin1(cifrado) : QString();
}

QString Conexion::resumenDelEnlace() const {
    bool conocido = false;
    QString cifrado = m_tlsPedido ? m_cifrado : cifradoSegunElCliente(&conocido);
    if (!m_tlsPedido && !conocido)
        return descripcion() + QStringLiteral(", TLS: no se pudo saber");
    return cifrado.isEmpty() ? descripcion() + QStringLiteral(", sin TLS (enlace sin cifrar)")
                             : descripcion() + QStringLiteral(", TLS con cifrado ") + cifrado;
}

Conexion::Candado Conexion::tomaCandado(const QString& nombre, int segundos, QString* quien) {
    // Not one of the program's statements: neither counted nor made to fail by the test seam.
    QSqlQuery q(bd());
    const QString sql = QStringLiteral("SELECT GET_LOCK(%1, %2)").arg(literal(Valor(nombre))).arg(segundos);
    QElapsedTimer reloj;
    reloj.start();
    if (!q.exec(sql) || !q.next())
        falla(QStringLiteral("apartar la base de datos para esta corrida"), sql, motivoDe(q.lastError(), reloj));
    if (q.value(0).toLongLong() == 1)
        return Candado::Tomado;
    q.finish();
    // Let go just after the wait ran out: taken now, or by a third run, which then names itself.
    if (!q.exec(QStringLiteral("SELECT GET_LOCK(%1, 0)").arg(literal(Valor(nombre)))) || !q.next())
        falla(QStringLiteral("apartar la base de datos para esta corrida"), sql, motivoDe(q.lastError(), reloj));
    if (q.value(0).toLongLong() == 1)
        return Candado::Tomado;
    if (q.isNull(0))
        throw Error(QStringLiteral("Error al apartar la base de datos %1 para esta corrida: el servidor no dio el "
                                   "candado %2")
                        .arg(descripcion(), nombre));
    q.finish();
    if (quien) {
        // Who holds it, as far as this user may see: another program folder, another machine.
        const QString sobre =
            QStringLiteral("SELECT l.id, p.HOST, p.USER, p.TIME FROM (SELECT IS_USED_LOCK(%1) AS id) l "
                           "LEFT JOIN information_schema.PROCESSLIST p ON p.ID = l.id")
                .arg(literal(Valor(nombre)));
        QSqlQuery r(bd());
        if (r.exec(sobre) && r.next() && !r.isNull(0)) {
            *quien = r.isNull(1) ? QStringLiteral("la conexión %1").arg(r.value(0).toString())
                                 : QStringLiteral("la conexión %1 desde %2, usuario %3, abierta hace %4 s")
                                       .arg(r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                                            r.value(3).toString());
        } else {
            quien->clear();
        }
    }
    return Candado::Ocupado;
}

QString Conexion::nombreDeCandado(const QString& base) {
    const QString nombre = QStringLiteral("LealtadQuirolan.") + base;
    // The server takes names of up to 64 characters.
    if (nombre.size() <= 64)
        return nombre;
    return QStringLiteral("LealtadQuirolan.") +
           QString::fromLatin1(QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(40));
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
void Conexion::preparaSesion() {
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
            throw Error(motivoDelCliente(mysql));
        falla(QStringLiteral("preparar la sesión"), sql, motivoDelCliente(mysql));
    }
}

qsizetype Conexion::textoMaximo() {
    if (m_textoMaximo > 0)
        return m_textoMaximo;
    // Metadata, like the columns of a table: neither counted nor made to fail.
    QSqlQuery q(bd());
    qint64 paquete = 0;
    if (q.exec(QStringLiteral("SELECT @@max_allowed_packet")) && q.next())
        paquete = q.value(0).toLongLong();
    m_textoMaximo = textoMaximoPara(paquete);
    return m_textoMaximo;
}

// The client library's handle of this connection (MYSQL*), or null when the driver does not give one.
void* Conexion::manija() const {
    const QVariant h = bd().driver()->handle();
    if (!h.isValid() || (qstrcmp(h.typeName(), "MYSQL*") != 0 && qstrcmp(h.typeName(), "st_mysql*") != 0))
        return nullptr;
    return *static_cast<void* const*>(h.constData());
}

st_mysql_res* Conexion::flujo(const QString& sql, const QList<Valor>& valores) {
    antesDeEnviar(sql);
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    if (!mysql)
        falla(QStringLiteral("ejecutar"), sql, QStringLiteral("el controlador no da acceso a la conexión"));
    const QByteArray texto = (valores.isEmpty() ? sql : conValores(sql, valores)).toUtf8();
    for (int intentos = 1; mysql_real_query(mysql, texto.constData(), texto.size()) != 0;) {
        const int codigo = int(mysql_errno(mysql));
        if (!otraVez(codigo, intentos))
            falla(QStringLiteral("ejecutar"), sql, conIntentos(motivoDelCliente(mysql), intentos),
                  codigo);
    }
    MYSQL_RES* r = mysql_use_result(mysql);
    if (!r)
        falla(QStringLiteral("ejecutar"), sql,
              mysql_errno(mysql) ? motivoDelCliente(mysql) : QStringLiteral("la sentencia no da filas"));
    return r;
}

QString Conexion::conValores(const QString& sql, const QList<Valor>& valores) {
    QString r;
    r.reserve(sql.size() + 16 * valores.size());
    qsizetype siguiente = 0;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Copies sql[i] up to and including the end of a quoted text or name opened at i.
    const auto citado = [&](QChar comilla) {
        r += sql.at(i++);
        while (i < n) {
            const QChar c = sql.at(i);
            r += c;
            ++i;
            if (c == u'\\' && comilla != u'`' && i < n) {
                r += sql.at(i++);
            } else if (c == comilla) {
                if (i < n && sql.at(i) == comilla) // a doubled quote stands for itself
                    r += sql.at(i++);
                else
                    return;
            }
        }
    };
    const auto hastaFinDeLinea = [&] {
        while (i < n && sql.at(i) != u'\n')
            r += sql.at(i++);
    };
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar sig = i + 1 < n ? sql.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            citado(c);
        } else if (c == u'#' || (c == u'-' && sig == u'-' && (i + 2 >= n || sql.at(i + 2).isSpace()))) {
            hastaFinDeLinea();
        } else if (c == u'/' && sig == u'*' &&
                   !(i + 2 < n &&
                     (sql.at(i + 2) == u'!' || (sql.at(i + 2) == u'M' && i + 3 < n && sql.at(i + 3) == u'!')))) {
            // A comment, but not the server's executable /*! ... */ or /*M! ... */, whose text is code.
            const qsizetype fin = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype hasta = fin < 0 ? n : fin + 2;
            r += QStringView(sql).mid(i, hasta - i);
            i = hasta;
        } else if (c == u'?') {
            if (siguiente >= valores.size())
                throw Error(QStringLiteral("La sentencia tiene más marcas '?' que los %1 valores dados\nSentencia: %2")
                                .arg(valores.size())
                                .arg(sql));
            agregaLiteral(r, valores.at(siguiente++));
            ++i;
        } else {
            r += c;
            ++i;
        }
    }
    if (siguiente != valores.size())
        throw Error(QStringLiteral("La sentencia tiene %1 marcas '?' para %2 valores\nSentencia: %3")
                        .arg(siguiente)
                        .arg(valores.size())
                        .arg(sql));
    return r;
}

QString Conexion::motivoDe(const QSqlError& e) {
    return MotivoEnEspanol::de(e.nativeErrorCode().toInt(), textoDe(e));
}

QString Conexion::motivoDe(const QSqlError& e, const QElapsedTimer& reloj) const {
    return motivoDe(e.nativeErrorCode(), textoDe(e), reloj);
}

QString Conexion::motivoDe(const QString& codigo, const QString& motivo, const QElapsedTimer& reloj) const {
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

void Conexion::falla(const QString& que, const QString& sql, const QString& motivo, int codigo, qsizetype largo) const {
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

bool Conexion::otraVez(int codigo, int& intentos) const {
    // In a simulation every statement is inside its one transaction.
    if (!pideReintentar(codigo) || m_enTransaccion || Simulacion::activa() || !esperaParaReintentar(intentos))
        return false;
    ++intentos;
    return true;
}

bool Conexion::esperaParaReintentar(int intentos) {
    if (intentos < 1 || intentos > int(std::size(kPausasAntesDeReintentar)))
        return false;
    QThread::msleep(kPausasAntesDeReintentar[intentos - 1]);
    return true;
}

QString Conexion::conIntentos(const QString& motivo, int intentos) {
    if (intentos <= 1)
        return motivo;
    return motivo + QStringLiteral(" (se envió %1 veces; el servidor pidió repetirla cada vez)").arg(intentos);
}

void Conexion::cuenta(const QString& sql, qsizetype largo) {
    {
        QMutexLocker candado(&s_candado);
        const auto falla = s_fallas.find(m_base);
        if (falla != s_fallas.end() && --falla.value() <= 0) {
            s_fallas.erase(falla);
            candado.unlock();
            this->falla(QStringLiteral("ejecutar"), sql, QStringLiteral("falla provocada por la prueba"), 0, largo);
        }
        ++s_enviadas[m_base];
    }
    ++m_sentencias;
}

// Every statement of the program, stored or streamed: counted, and in a simulation refused when a
// rollback could not undo it.
bool Conexion::antesDeEnviar(const QString& sql, qsizetype largo) {
    cuenta(sql, largo);
    return !Simulacion::activa() || Simulacion::revisa(sql, m_base, bd());
}

QSqlQuery Conexion::ejecuta(const QString& sql, const QList<Valor>& valores) {
    if (!antesDeEnviar(sql)) {
        // A write the simulation reports instead of running: a statement that changes nothing
        // stands in, so that the caller reads 0 rows changed.
        QSqlQuery nada(bd());
        nada.exec(QStringLiteral("DO 0"));
        return nada;
    }
    QSqlQuery q(bd());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The values go in as literals escaped here rather than through the server's prepared statements,
    // which would cost two or three round trips (prepare, execute, close) instead of one.
    const QString texto = valores.isEmpty() ? sql : conValores(sql, valores);
    QElapsedTimer reloj;
    for (int intentos = 1;;) {
        reloj.start();
        if (q.exec(texto))
            break;
        const int codigo = q.lastError().nativeErrorCode().toInt();
        if (!otraVez(codigo, intentos))
            falla(QStringLiteral("ejecutar"), sql, conIntentos(motivoDe(q.lastError(), reloj), intentos), codigo);
    }
    // As LAST_INSERT_ID(): a statement that generates no id leaves the previous one.
    const QVariant id = q.lastInsertId();
    if (id.isValid() && id.toLongLong() != 0) {
        m_ultimoId = id.toLongLong();
        anotaIds(sql, q.numRowsAffected());
    }
    if (Simulacion::activa())
        Simulacion::anota(m_base, sql, q.numRowsAffected());
    return q;
}

// A statement already in UTF-8, straight to the client library: the driver would first want it
// as UTF-16 and then make its own UTF-8 copy, three times the statement in memory. muestra is the
// statement's beginning and caracteres its length, for the count, the simulation and the log.
qint64 Conexion::ejecutaUtf8(const QString& muestra, qsizetype caracteres, const QByteArray& texto, qint64* id) {
    MYSQL* mysql = static_cast<MYSQL*>(manija());
    if (!mysql) {
        QSqlQuery q = ejecuta(QString::fromUtf8(texto), {});
        if (id)
            *id = q.lastInsertId().toLongLong();
        return q.numRowsAffected();
    }
    if (!antesDeEnviar(muestra, caracteres)) {
        if (id)
            *id = 0;
        return 0;
    }
    QElapsedTimer reloj;
    for (int intentos = 1;;) {
        reloj.start();
        if (mysql_real_query(mysql, texto.constData(), static_cast<unsigned long>(texto.size())) == 0)
            break;
        const int codigo = int(mysql_errno(mysql));
        if (!otraVez(codigo, intentos)) {
            const QString motivo = QString::fromUtf8(mysql_error(mysql));
            falla(QStringLiteral("ejecutar"), muestra,
                  conIntentos(motivoDe(QString::number(codigo), motivo, reloj), intentos), codigo, caracteres);
        }
    }
    const qint64 filas = static_cast<qint64>(mysql_affected_rows(mysql));
    const qint64 nuevo = static_cast<qint64>(mysql_insert_id(mysql));
    if (id)
        *id = nuevo;
    if (nuevo != 0) {
        m_ultimoId = nuevo;
        anotaIds(muestra, filas);
    }
    if (Simulacion::activa())
        Simulacion::anota(m_base, muestra, filas);
    return filas;
}

// In a simulation the connection's one transaction is never ended: the jobs' own transactions
// become savepoints inside it.
void Conexion::simula(const QString& sql) {
    QSqlQuery q(bd());
    if (!q.exec(sql))
        falla(QStringLiteral("simular"), sql, motivoDe(q.lastError()));
}

// LAST_INSERT_ID() is the first id of a multi-row INSERT; the rows of one statement get
// consecutive ids (innodb_autoinc_lock_mode 0 or 1, the server's default), so the last is the
// first plus the rows added, less one.
void Conexion::anotaIds(const QString& sql, qint64 afectadas) {
    static const QRegularExpression kCabeza(QStringLiteral("^\\s*INSERT\\s+INTO\\s+`?(\\w+)`?"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto m = kCabeza.match(sql);
    if (!m.hasMatch())
        return;
    const qint64 filas = std::max<qint64>(1, afectadas);
    m_ultimosIds.insert(m.captured(1).toLower(), m_ultimoId + filas - 1);
}

qint64 Conexion::Execute(const QString& sql, const QList<Valor>& valores) {
    return ejecuta(sql, valores).numRowsAffected();
}

QSqlQuery Conexion::consulta(const QString& sql, const QList<Valor>& valores) {
    return ejecuta(sql, valores);
}

void Conexion::BeginTrans() {
    cuenta(QStringLiteral("BEGIN"));
    if (Simulacion::activa()) {
        simula(QStringLiteral("SAVEPOINT lq_simulacion"));
        m_enTransaccion = true;
        return;
    }
    QSqlDatabase db = bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.transaction())
        falla(QStringLiteral("iniciar la transacción"), QStringLiteral("BEGIN"), motivoDe(db.lastError(), reloj));
    m_enTransaccion = true;
}

void Conexion::CommitTrans() {
    cuenta(QStringLiteral("COMMIT"));
    if (Simulacion::activa()) {
        simula(QStringLiteral("RELEASE SAVEPOINT lq_simulacion"));
        m_enTransaccion = false;
        return;
    }
    QSqlDatabase db = bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.commit())
        falla(QStringLiteral("confirmar la transacción"), QStringLiteral("COMMIT"), motivoDe(db.lastError(), reloj));
    // Only now: after a failed COMMIT the transaction is still there to roll back.
    m_enTransaccion = false;
}

void Conexion::RollbackTrans() {
    cuenta(QStringLiteral("ROLLBACK"));
    m_enTransaccion = false;
    if (Simulacion::activa()) {
        simula(QStringLiteral("ROLLBACK TO SAVEPOINT lq_simulacion"));
        return;
    }
    QSqlDatabase db = bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.rollback())
        falla(QStringLiteral("deshacer la transacción"), QStringLiteral("ROLLBACK"), motivoDe(db.lastError(), reloj));
}

Valor Conexion::paraColumna(const QString& tabla, const QString& columna, const Valor& valor) {
    const auto& tipos = columnas(tabla);
    const auto tipo = tipos.constFind(columna.toLower());
    if (tipo == tipos.constEnd())
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    if (valor.tipo() == Valor::Tipo::Texto && valor.texto().isEmpty() && tipo.value() != QMetaType::QString)
        return Valor();
    return valor;
}

QString Conexion::literal(const Valor& valor) {
    QString r;
    agregaLiteral(r, valor);
    return r;
}

void Conexion::agregaLiteral(QString& r, const Valor& valor) {
    switch (valor.tipo()) {
    case Valor::Tipo::Nulo:
        r += QLatin1String("NULL");
        return;
    case Valor::Tipo::PorOmision:
        r += QLatin1String("DEFAULT");
        return;
    case Valor::Tipo::Entero:
        r += QString::number(valor.aEntero());
        return;
    case Valor::Tipo::Real:
        // The shortest text that reads back as the same double: 1.005 stays 1.005, as a bound value would.
        r += QString::number(valor.aReal(), 'g', QLocale::FloatingPointShortest);
        return;
    case Valor::Tipo::Fecha:
    case Valor::Tipo::Hora:
    case Valor::Tipo::FechaHora:
        if (valor.aVariant().isNull()) {
            r += QLatin1String("NULL");
            return;
        }
        break;
    default:
        break;
    }
    // Decimals travel as their exact text, which the server converts without rounding.
    agregaTexto(r, valor.texto());
}

QString Conexion::lista(const QList<Valor>& valores) {
    if (valores.isEmpty())
        return QStringLiteral("(NULL)");
    QStringList partes;
    partes.reserve(valores.size());
    for (const Valor& v : valores)
        partes << literal(v);
    return u'(' + partes.join(u',') + u')';
}

qint64 Conexion::insertaFilas(const QString& tabla, const QStringList& columnas, const QList<QList<Valor>>& filas) {
    qsizetype i = 0;
    return insertaFilas(tabla, columnas, [&](QList<Valor>& fila) {
        if (i >= filas.size())
            return false;
        fila = filas.at(i++);
        return true;
    });
}

qint64 Conexion::insertaFilas(const QString& tabla, const QStringList& columnas,
                              const std::function<bool(QList<Valor>&)>& siguiente) {
    nombresDeColumnas(tabla, columnas);
    QList<ColumnaDeTexto> textos;
    QList<bool> nulos;
    QList<Valor> fila;
    QString tupla;
    const Partes partes{QStringLiteral("INSERT INTO `%1` (%2) VALUES ").arg(tabla, nombresDeColumnas(tabla, columnas)),
                        QStringLiteral(","),
                        {}};
    return insertaPorPartes(partes, [&]() -> const QString* {
        if (!siguiente(fila))
            return nullptr;
        // The table is looked up only when there is a row to store.
        if (nulos.isEmpty())
            nulos = vacioEsNulo(tabla, columnas, textos);
        tupla.clear();
        agregaFila(tupla, tabla, columnas, fila, nulos, textos);
        return &tupla;
    });
}

// Which columns take NULL for an empty text (paraColumna), and each text column's character
// set, looked up once rather than per value.
QList<bool> Conexion::vacioEsNulo(const QString& tabla, const QStringList& columnas, QList<ColumnaDeTexto>& textos) {
    nombresDeColumnas(tabla, columnas);
    QList<bool> nulos;
    nulos.reserve(columnas.size());
    textos.clear();
    for (const QString& c : columnas) {
        nulos << paraColumna(tabla, c, Valor(QString())).esNulo();
        textos << m_textos.value(tabla).value(c.toLower());
    }
    return nulos;
}

qint64 Conexion::insertaPorPartes(const Partes& partes, const std::function<const QString*()>& pieza,
                                  qint64* primerId) {
    const QByteArray cabezaUtf8 = partes.cabeza.toUtf8();
    const QByteArray separadorUtf8 = partes.separador.toUtf8();
    const QByteArray colaUtf8 = partes.cola.toUtf8();
    qsizetype maximo = m_textoMaximo > 0 ? m_textoMaximo : kTextoSeguro;
    qint64 afectadas = 0;
    if (primerId)
        *primerId = 0;
    // The statement is built in UTF-8, as it travels: one copy of it in memory rather than the
    // UTF-16 text and the driver's UTF-8 copy of it. Its beginning names it in the log.
    QByteArray sql;
    QString muestra;
    qsizetype caracteres = 0;
    bool propia = false;
    const auto envia = [&] {
        sql += colaUtf8;
        caracteres += partes.cola.size();
        qint64 id = 0;
        const qint64 filas = ejecutaUtf8(muestra, caracteres, sql, &id);
        if (primerId && *primerId == 0 && filas > 0)
            *primerId = id;
        afectadas += filas;
        sql.clear();
    };
    try {
        while (const QString* t = pieza()) {
            if (t->isEmpty())
                continue;
            const QByteArray fila = t->toUtf8();
            const auto cabe = [&] {
                return sql.size() + separadorUtf8.size() + fila.size() + colaUtf8.size() <= maximo;
            };
            if (!sql.isEmpty() && !cabe())
                maximo = textoMaximo();
            if (!sql.isEmpty() && !cabe()) {
                // More than one statement: together they are all or nothing, as a single one would be.
                if (partes.enTransaccion && !m_enTransaccion) {
                    BeginTrans();
                    propia = true;
                }
                envia();
            }
            if (sql.isEmpty()) {
                sql += cabezaUtf8;
                muestra = partes.cabeza;
                caracteres = partes.cabeza.size();
            } else {
                sql += separadorUtf8;
                if (muestra.size() < kLargoMostrado)
                    muestra += partes.separador;
                caracteres += partes.separador.size();
            }
            sql += fila;
            if (muestra.size() < kLargoMostrado)
                muestra += QStringView(*t).left(kLargoMostrado - muestra.size() + 1);
            caracteres += t->size();
        }
        if (!sql.isEmpty())
            envia();
        if (propia)
            CommitTrans();
    } catch (const Error&) {
        if (propia && m_enTransaccion) {
            try {
                RollbackTrans();
            } catch (const Error&) {
                // The first failure is the one to report; the server drops the rest with the link.
            }
        }
        throw;
    }
    return afectadas;
}

qint64 Conexion::insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                  const std::function<bool(QList<QList<Valor>>&)>& grupo, qint64* primerId) {
    const QString nombres = nombresDeColumnas(tabla, columnas);
    QStringList deV;
    for (const QString& c : columnas)
        deV << QStringLiteral("v.`%1`").arg(c);
    const QString vacia =
        QStringLiteral("INSERT INTO `%1` (%2) SELECT %3 FROM (").arg(tabla, nombres, deV.join(u',')) + sinFilas(columnas);
    // Joined and kept where the table's key comes out NULL, when the table has a key that is never
    // NULL: measured on MariaDB, NOT EXISTS took the server about 1.6 times as long once the rows
    // were there.
    Conexion::columnas(tabla);
    const QString llave = m_llaves.value(tabla);
    const QString cola =
        llave.isEmpty()
            ? QStringLiteral(") AS v WHERE NOT EXISTS (SELECT 1 FROM `%1` AS x WHERE %2)").arg(tabla, existe)
            : QStringLiteral(") AS v LEFT JOIN `%1` AS x ON %2 WHERE x.`%3` IS NULL").arg(tabla, existe, llave);
    if (!grupo) {
        Execute(vacia + cola);
        return 0;
    }
    const Partes partes{vacia + antesDeLaPrimeraFila(), entreFilas(), cola, false};
    QList<ColumnaDeTexto> textos;
    QList<bool> nulosPorColumna;
    QList<QList<Valor>> filas;
    QString pieza, tupla;
    return insertaPorPartes(
        partes,
        [&]() -> const QString* {
            filas.clear();
            if (!grupo(filas))
                return nullptr;
            if (nulosPorColumna.isEmpty())
                nulosPorColumna = vacioEsNulo(tabla, columnas, textos);
            pieza.clear();
            for (const QList<Valor>& fila : filas) {
                for (const Valor& v : fila)
                    if (v.tipo() == Valor::Tipo::PorOmision)
                        throw Error(
                            QStringLiteral("Una fila para la tabla %1 pide el valor por omisión de una columna, "
                                           "que una tabla derivada no tiene")
                                .arg(tabla));
                tupla.clear();
                agregaFila(tupla, tabla, columnas, fila, nulosPorColumna, textos);
                if (!pieza.isEmpty())
                    pieza += partes.separador;
                agregaFilaDeValores(pieza, tupla);
            }
            return &pieza;
        },
        primerId);
}

QString Conexion::enJuegoDe(const QString& tabla, const QString& columna, const QString& expresion) {
    if (!columnas(tabla).contains(columna.toLower()))
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    // utf8mb3 holds less than utf8mb4, yet the server converts the column up to compare.
    if (c.juego.isEmpty() || c.juego.startsWith(QLatin1String("utf8")))
        return expresion;
    // In the column's own collation too: the character set's default may not be the column's.
    return QStringLiteral("CONVERT(%1 USING %2) COLLATE %3")
        .arg(expresion, identificador(c.juego, QStringLiteral("juego de caracteres")),
             identificador(c.cotejo, QStringLiteral("cotejamiento")));
}

QString Conexion::tablaDeValores(const QStringList& columnas, const QList<QList<Valor>>& filas) {
    QString r = u'(' + sinFilas(columnas);
    const QList<bool> ninguno(columnas.size(), false);
    QString tupla;
    bool primera = true;
    for (const auto& fila : filas) {
        tupla.clear();
        agregaFila(tupla, QStringLiteral("(valores)"), columnas, fila, ninguno, {});
        r += primera ? antesDeLaPrimeraFila() : entreFilas();
        agregaFilaDeValores(r, tupla);
        primera = false;
    }
    r += u')';
    return r;
}

// A derived table of values starts with a SELECT that names its columns and gives no row; the
// rows follow as MariaDB's table value constructor or, on MySQL, a SELECT each.
QString Conexion::sinFilas(const QStringList& columnas) {
    QStringList nulos;
    for (const QString& c : columnas)
        nulos << QStringLiteral("NULL AS `%1`").arg(identificador(c, QStringLiteral("columna")));
    return QStringLiteral("SELECT %1 FROM DUAL WHERE FALSE").arg(nulos.join(u','));
}

QString Conexion::antesDeLaPrimeraFila() const {
    return m_mariadb ? QStringLiteral(" UNION ALL VALUES ") : QStringLiteral(" UNION ALL ");
}

QString Conexion::entreFilas() const {
    return m_mariadb ? QStringLiteral(",") : QStringLiteral(" UNION ALL ");
}

// tupla is "(v1,v2,...)".
void Conexion::agregaFilaDeValores(QString& r, const QString& tupla) const {
    if (m_mariadb) {
        r += tupla;
    } else {
        r += QStringLiteral("SELECT ");
        r += QStringView(tupla).mid(1, tupla.size() - 2);
    }
}

QString Conexion::nombresDeColumnas(const QString& tabla, const QStringList& columnas) {
    identificador(tabla, QStringLiteral("tabla"));
    QStringList nombres;
    for (const QString& c : columnas)
        nombres << u'`' + identificador(c, QStringLiteral("campo de la tabla ") + tabla) + u'`';
    return nombres.join(u',');
}

// "(v1,v2,...)"; an empty text where the column takes NULL for it is NULL, a text as the column
// keeps it (its character set) when textos names the columns'.
void Conexion::agregaFila(QString& tupla, const QString& tabla, const QStringList& columnas, const QList<Valor>& fila,
                          const QList<bool>& vacioEsNulo, const QList<ColumnaDeTexto>& textos) {
    if (fila.size() != columnas.size())
        throw Error(QStringLiteral("Una fila para la tabla %1 trae %2 valores para %3 campos")
                        .arg(tabla)
                        .arg(fila.size())
                        .arg(columnas.size()));
    tupla += u'(';
    for (qsizetype i = 0; i < fila.size(); ++i) {
        if (i > 0)
            tupla += u',';
        const Valor& v = fila.at(i);
        if (vacioEsNulo.at(i) && v.tipo() == Valor::Tipo::Texto && v.texto().isEmpty())
            tupla += QLatin1String("NULL");
        else if (v.tipo() == Valor::Tipo::Texto && !vacioEsNulo.at(i) && i < textos.size())
            agregaTexto(tupla, textoQueCabe(v.texto(), textos.at(i).juego, 0));
        else
            agregaLiteral(tupla, v);
    }
    tupla += u')';
}

const QHash<QString, QMetaType::Type>& Conexion::columnas(const QString& tabla) {
    const auto hallada = m_columnas.constFind(tabla);
    if (hallada != m_columnas.constEnd())
        return hallada.value();
    // Metadata, not one of the program's statements: it is neither counted nor made to fail. One
    // round trip with the name escaped here rather than a prepared statement's three; the server's
    // packet size comes along, for the statements that will store into the table.
    const QString sql = QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_SET_NAME, CHARACTER_MAXIMUM_LENGTH, "
                                       "@@max_allowed_packet, COLLATION_NAME, COLUMN_KEY = 'PRI' AND IS_NULLABLE = 'NO' "
                                       "FROM information_schema.COLUMNS "
                                       "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = ") +
                        literal(Valor(tabla));
    QSqlQuery q(bd());
    q.setForwardOnly(true);
    if (!q.exec(sql))
        falla(QStringLiteral("leer las columnas de la tabla ") + tabla, sql, motivoDe(q.lastError()));
    QHash<QString, QMetaType::Type> tipos;
    QHash<QString, ColumnaDeTexto> textos;
    while (q.next()) {
        const QString nombre = q.value(0).toString().toLower();
        const QString tipo = q.value(1).toString().toLower();
        tipos.insert(nombre, tipoDeColumna(tipo));
        if (!q.isNull(2)) {
            const bool conLargo = tipo == QLatin1String("char") || tipo == QLatin1String("varchar");
            textos.insert(nombre,
                          {q.value(2).toString(), conLargo ? q.value(3).toLongLong() : 0, q.value(5).toString()});
        }
        if (m_textoMaximo == 0)
            m_textoMaximo = textoMaximoPara(q.value(4).toLongLong());
        if (q.value(6).toBool() && !m_llaves.contains(tabla))
            m_llaves.insert(tabla, q.value(0).toString());
    }
    if (tipos.isEmpty())
        throw Error(QStringLiteral("La tabla %1 no existe en la base de datos %2").arg(tabla, descripcion()));
    m_textos.insert(tabla, textos);
    return m_columnas.insert(tabla, tipos).value();
}

QString Conexion::comoLoGuarda(const QString& tabla, const QString& columna, const QString& texto) {
    if (!columnas(tabla).contains(columna.toLower()))
        throw Error(QStringLiteral("El campo %1 no existe en la tabla %2").arg(columna, tabla));
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    return textoQueCabe(texto, c.juego, c.largo);
}

QString Conexion::igualComoLoGuarda(const QString& tabla, const QString& columna, const QString& expresion,
                                    const QString& guardado) {
    comoLoGuarda(tabla, columna, QString());
    const ColumnaDeTexto c = m_textos.value(tabla).value(columna.toLower());
    QString r = expresion;
    if (c.largo > 0)
        r = QStringLiteral("LEFT(%1, %2)").arg(r).arg(c.largo);
    // Converting up never fails; converting down to the column's set would, in strict mode.
    r = QStringLiteral("CONVERT(%1 USING utf8mb4)").arg(r);
    const QString juego = c.juego.toLower();
    if (juego.isEmpty() || juego == QLatin1String("utf8mb4") || juego == QLatin1String("binary"))
        return r + QStringLiteral(" = ") + guardado;
    // LIKE's own characters taken literally, and "?" as any one character.
    return r + QStringLiteral(" LIKE REPLACE(REPLACE(REPLACE(REPLACE(") + guardado +
           QStringLiteral(", '\\\\', '\\\\\\\\'), '%', '\\\\%'), '_', '\\\\_'), '?', '_')");
}

qint64 Conexion::sentenciasEnviadas(const QString& base) {
    QMutexLocker candado(&s_candado);
    return s_enviadas.value(base);
}

void Conexion::reiniciaCuentas() {
    QMutexLocker candado(&s_candado);
    s_enviadas.clear();
}

void Conexion::fallaEnSentencia(const QString& base, int n) {
    QMutexLocker candado(&s_candado);
    if (n <= 0)
        s_fallas.remove(base);
    else
        s_fallas.insert(base, n);
}

void Conexion::quitaFallas() {
    QMutexLocker candado(&s_candado);
    s_fallas.clear();
}

QString Conexion::identificador(const QString& nombre, const QString& que) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    if (!re.match(nombre).hasMatch())
        throw Error(QStringLiteral("Nombre de %1 no válido: \"%2\"").arg(que, nombre));
    return nombre;
}

} // namespace hostlib
