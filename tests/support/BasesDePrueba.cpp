/*
 * Creates a fresh pair of host and platform databases for each test on the private server, loads
 * their schema scripts and drops them at the end. All fixture writes and reads go through
 * short-lived Administracion connections. Server coordinates are read from files in LQ_DB_DIR on
 * every call. Scripts are split here so each statement is sent as its own query, and read-backs
 * turn every value into text so tests compare strings.
 */
#include "BasesDePrueba.h"

#include "Administracion.h"

#include <TextoDeColumna.h>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTime>

#include <stdexcept>

namespace {

QString carpetaDelServidor() {
    const QString dir = qEnvironmentVariable("LQ_DB_DIR");
    if (dir.isEmpty())
        throw std::runtime_error("LQ_DB_DIR is not set: run the tests through ctest, which starts the test server");
    return dir;
}

QString leeArchivo(const QString& ruta) {
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + ruta.toStdString());
    return QString::fromUtf8(f.readAll());
}

// Splits a script into statements at ';' outside quotes, dropping "--" and "#" comments.
QStringList divideSentencias(const QString& sql) {
    QStringList sentencias;
    QString actual;
    QChar comilla;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!comilla.isNull()) {
            actual += c;
            // Inside quotes, a backslash takes the next character as is, so an escaped quote does
            // not end the string; backticks get no backslash escapes. A doubled quote such as
            // 'DOBLE''S' closes the string and reopens it on the next character, so the text stays
            // whole.
            if (c == u'\\' && comilla != u'`' && i + 1 < sql.size()) {
                actual += sql.at(++i);
            } else if (c == comilla) {
                comilla = QChar();
            }
            continue;
        }
        // A comment starts at "-- " with a space, at '#', or at "--" that ends the line or the
        // text. The skip stops at the newline, and one '\n' is kept so the statement's words stay
        // apart.
        const bool comentario =
            (c == u'-' && sql.mid(i, 3) == QStringLiteral("-- ")) || c == u'#' ||
            (c == u'-' && sql.mid(i, 2) == QStringLiteral("--") && (i + 2 >= sql.size() || sql.at(i + 2) == u'\n'));
        if (comentario) {
            while (i < sql.size() && sql.at(i) != u'\n')
                ++i;
            actual += u'\n';
            continue;
        }
        // The opening quote is appended by the general append below, because it is not ';'.
        if (c == u'\'' || c == u'"' || c == u'`')
            comilla = c;
        // Empty pieces, such as those from ";;" or a trailing ';', are dropped.
        if (c == u';') {
            if (!actual.trimmed().isEmpty())
                sentencias << actual.trimmed();
            actual.clear();
            continue;
        }
        actual += c;
    }
    // A last statement without a ';' is still kept.
    if (!actual.trimmed().isEmpty())
        sentencias << actual.trimmed();
    return sentencias;
}

QString textoDe(const QVariant& v) {
    if (!v.isValid() || v.isNull())
        return QStringLiteral("<NULL>");
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        // A zero date read from the server comes through as an invalid QDate and is shown as
        // "0000-00-00".
        return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("0000-00-00");
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDateTime: {
        // The date and time as read: the driver's local QDateTime is invalid in the hour that
        // daylight saving skips, yet still holds both.
        const QDateTime dt = v.toDateTime();
        return dt.date().isValid() ? dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                                         dt.time().toString(QStringLiteral("hh:mm:ss"))
                                   : QStringLiteral("0000-00-00 00:00:00");
    }
    case QMetaType::QByteArray:
        return QString::fromUtf8(v.toByteArray());
    default:
        return v.toString();
    }
}

// Counts instances across threads, so two fixtures in one process with the same random part still
// get distinct names.
QAtomicInt s_bases;

} // namespace

namespace ServidorDePrueba {

QString servidor() {
    return QStringLiteral("127.0.0.1");
}

int puerto() {
    // Read from the server folder on every call, so each call can throw if the file or variable is
    // missing.
    return leeArchivo(carpetaDelServidor() + QStringLiteral("/port")).trimmed().toInt();
}

QString usuario() {
    return QStringLiteral("lq");
}

QString password() {
    return leeArchivo(carpetaDelServidor() + QStringLiteral("/password")).trimmed();
}

} // namespace ServidorDePrueba

BasesDePrueba::Esquema BasesDePrueba::esquemaDelEntorno() {
    // Any value other than "instalacion", including an empty one, selects the strict schemas.
    return qEnvironmentVariable("LQ_ESQUEMA") == QStringLiteral("instalacion") ? Esquema::Instalacion
                                                                               : Esquema::Estricto;
}

BasesDePrueba::BasesDePrueba(Esquema esquema) : m_esquema(esquema) {
    // The suffix is the process id, the instance count and five hex digits of a random number
    // below 0x100000. For example, pid 4242, second instance and random 0x3a give "4242_2_0003a".
    const QString sufijo = QStringLiteral("%1_%2_%3")
                               .arg(QCoreApplication::applicationPid())
                               .arg(++s_bases)
                               .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'));
    m_host = QStringLiteral("lq_host_") + sufijo;
    m_plataforma = QStringLiteral("lq_plat_") + sufijo;
    {
        // The scope closes this database-less connection before the schemas load, each through its
        // own connection.
        Administracion admin{QString()};
        for (const QString& base : {m_host, m_plataforma})
            admin.corre(
                QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci").arg(base));
    }
    const QString sufijoDeArchivo = esquema == Esquema::Instalacion ? QStringLiteral("_instalacion") : QString();
    ejecuta(m_host, leeArchivo(QStringLiteral(LQ_SCHEMA_DIR "/host%1.sql").arg(sufijoDeArchivo)));
    ejecuta(m_plataforma, leeArchivo(QStringLiteral(LQ_SCHEMA_DIR "/plataforma%1.sql").arg(sufijoDeArchivo)));
}

QString BasesDePrueba::enHost(const QString& texto) const {
    // Only the installation schema rewrites the text, through hostlib::textoQueCabe with "latin1";
    // the strict schema returns it unchanged.
    return deInstalacion() ? hostlib::textoQueCabe(texto, QStringLiteral("latin1"), 0) : texto;
}

// Only the exact tokens are replaced, and other values pass through. With installation schemas
// they become 1.00, <NULL> and 2099-12-31; with strict ones, 0.00, 0.00 and <NULL>. The three
// positions must exist in fila.
QStringList BasesDePrueba::cuponConDefaults(QStringList fila, qsizetype factor, qsizetype puntos, qsizetype fin) const {
    const bool i = deInstalacion();
    if (fila[factor] == QStringLiteral("F"))
        fila[factor] = i ? QStringLiteral("1.00") : QStringLiteral("0.00");
    if (fila[puntos] == QStringLiteral("P"))
        fila[puntos] = i ? QStringLiteral("<NULL>") : QStringLiteral("0.00");
    if (fila[fin] == QStringLiteral("Fin"))
        fila[fin] = i ? QStringLiteral("2099-12-31") : QStringLiteral("<NULL>");
    return fila;
}

// Exceptions are swallowed so that a failed drop never escapes the destructor.
BasesDePrueba::~BasesDePrueba() {
    try {
        Administracion admin{QString()};
        for (const QString& base : {m_host, m_plataforma})
            admin.corre(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(base));
    } catch (const std::exception&) {
        // A database left behind lives only as long as the private server's folder.
    }
}

void BasesDePrueba::configura(hostlib::BasesDD& bdd, const QString& base) const {
    bdd.cRuta = ServidorDePrueba::servidor();
    bdd.cPuerto = QString::number(ServidorDePrueba::puerto());
    bdd.cUsuario = ServidorDePrueba::usuario();
    bdd.cPassword = ServidorDePrueba::password();
    bdd.cMiBase = base;
}

// Statements run in order on one connection. The first failure throws and leaves the later ones
// unrun, while earlier ones stay applied.
void BasesDePrueba::ejecuta(const QString& base, const QString& sql) const {
    Administracion admin(base);
    for (const QString& sentencia : divideSentencias(sql))
        admin.corre(sentencia);
}

QList<QStringList> BasesDePrueba::filas(const QString& base, const QString& sql) const {
    Administracion admin(base);
    hostlib::Resultado q = admin.corre(sql);
    QList<QStringList> resultado;
    while (q.next()) {
        QStringList fila;
        for (int i = 0; i < q.columnas(); ++i)
            fila << textoDe(q.value(i));
        resultado << fila;
    }
    return resultado;
}

QString BasesDePrueba::consulta(const QString& q) const {
    // Only an "h:" prefix selects the host; any other prefix goes to the platform. The first two
    // characters are dropped in either case.
    const QString& base = q.startsWith(QStringLiteral("h:")) ? m_host : m_plataforma;
    QStringList filas;
    for (const QStringList& fila : this->filas(base, q.mid(2)))
        filas << fila.join(u'|');
    return filas.join(u'\n');
}

QString BasesDePrueba::valor(const QString& base, const QString& sql) const {
    const auto f = filas(base, sql);
    // Returns an empty string both when there is no row and when the first row has no columns.
    return f.isEmpty() || f.first().isEmpty() ? QString() : f.first().first();
}
