#include "Conexion.h"

#include "CosturasDePrueba.h"
#include "Error.h"
#include "Simulacion.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QVariant>

#include <mysql.h>

#include <algorithm>

namespace hostlib {

namespace {

// The pauses before each new try of a statement the server asks to repeat, growing so that the
// other transaction can end; when they run out the statement fails.
constexpr int kPausasAntesDeReintentar[] = {200, 500, 1000};

} // namespace

Conexion::Conexion(const Parametros& p) : m_enlace(p) {}

Conexion::~Conexion() = default;

st_mysql_res* Conexion::flujo(const QString& sql, const QList<Valor>& valores) {
    antesDeEnviar(sql);
    MYSQL* mysql = static_cast<MYSQL*>(m_enlace.manija());
    if (!mysql)
        m_enlace.falla(QStringLiteral("ejecutar"), sql, QStringLiteral("el controlador no da acceso a la conexión"));
    const QByteArray texto = (valores.isEmpty() ? sql : Literales::conValores(sql, valores)).toUtf8();
    for (int intentos = 1; mysql_real_query(mysql, texto.constData(), texto.size()) != 0;) {
        const int codigo = int(mysql_errno(mysql));
        if (!otraVez(codigo, intentos))
            m_enlace.falla(QStringLiteral("ejecutar"), sql, conIntentos(m_enlace.motivoDelCliente(), intentos), codigo);
    }
    MYSQL_RES* r = mysql_use_result(mysql);
    if (!r)
        m_enlace.falla(QStringLiteral("ejecutar"), sql,
                       mysql_errno(mysql) ? m_enlace.motivoDelCliente() : QStringLiteral("la sentencia no da filas"));
    return r;
}

bool Conexion::otraVez(int codigo, int& intentos) const {
    // In a simulation every statement is inside its one transaction.
    if (!Enlace::pideReintentar(codigo) || m_enTransaccion || Simulacion::activa() || !esperaParaReintentar(intentos))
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
    if (CosturasDePrueba::cuentaOFalla(base()))
        m_enlace.falla(QStringLiteral("ejecutar"), sql, QStringLiteral("falla provocada por la prueba"), 0, largo);
    ++m_sentencias;
}

// Every statement of the program, stored or streamed: counted, and in a simulation refused when a
// rollback could not undo it.
bool Conexion::antesDeEnviar(const QString& sql, qsizetype largo) {
    cuenta(sql, largo);
    return !Simulacion::activa() || Simulacion::revisa(sql, base(), m_enlace.bd());
}

QSqlQuery Conexion::ejecuta(const QString& sql, const QList<Valor>& valores) {
    if (!antesDeEnviar(sql)) {
        // A write the simulation reports instead of running: a statement that changes nothing
        // stands in, so that the caller reads 0 rows changed.
        QSqlQuery nada(m_enlace.bd());
        nada.exec(QStringLiteral("DO 0"));
        return nada;
    }
    QSqlQuery q(m_enlace.bd());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The values go in as literals escaped here rather than through the server's prepared statements,
    // which would cost two or three round trips (prepare, execute, close) instead of one.
    const QString texto = valores.isEmpty() ? sql : Literales::conValores(sql, valores);
    QElapsedTimer reloj;
    for (int intentos = 1;;) {
        reloj.start();
        if (q.exec(texto))
            break;
        const int codigo = q.lastError().nativeErrorCode().toInt();
        if (!otraVez(codigo, intentos))
            m_enlace.falla(QStringLiteral("ejecutar"), sql,
                           conIntentos(m_enlace.motivoDe(q.lastError(), reloj), intentos), codigo);
    }
    // As LAST_INSERT_ID(): a statement that generates no id leaves the previous one.
    const QVariant id = q.lastInsertId();
    if (id.isValid() && id.toLongLong() != 0) {
        m_ultimoId = id.toLongLong();
        anotaIds(sql, q.numRowsAffected());
    }
    if (Simulacion::activa())
        Simulacion::anota(base(), sql, q.numRowsAffected());
    return q;
}

// A statement already in UTF-8, straight to the client library: the driver would first want it
// as UTF-16 and then make its own UTF-8 copy, three times the statement in memory. muestra is the
// statement's beginning and caracteres its length, for the count, the simulation and the log.
qint64 Conexion::ejecutaUtf8(const QString& muestra, qsizetype caracteres, const QByteArray& texto, qint64* id) {
    MYSQL* mysql = static_cast<MYSQL*>(m_enlace.manija());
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
            m_enlace.falla(QStringLiteral("ejecutar"), muestra,
                           conIntentos(m_enlace.motivoDe(QString::number(codigo), motivo, reloj), intentos), codigo,
                           caracteres);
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
        Simulacion::anota(base(), muestra, filas);
    return filas;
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
        m_enlace.simula(QStringLiteral("SAVEPOINT lq_simulacion"));
        m_enTransaccion = true;
        return;
    }
    QSqlDatabase db = m_enlace.bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.transaction())
        m_enlace.falla(QStringLiteral("iniciar la transacción"), QStringLiteral("BEGIN"),
                       m_enlace.motivoDe(db.lastError(), reloj));
    m_enTransaccion = true;
}

void Conexion::CommitTrans() {
    cuenta(QStringLiteral("COMMIT"));
    if (Simulacion::activa()) {
        m_enlace.simula(QStringLiteral("RELEASE SAVEPOINT lq_simulacion"));
        m_enTransaccion = false;
        return;
    }
    QSqlDatabase db = m_enlace.bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.commit())
        m_enlace.falla(QStringLiteral("confirmar la transacción"), QStringLiteral("COMMIT"),
                       m_enlace.motivoDe(db.lastError(), reloj));
    // Only now: after a failed COMMIT the transaction is still there to roll back.
    m_enTransaccion = false;
}

void Conexion::RollbackTrans() {
    cuenta(QStringLiteral("ROLLBACK"));
    m_enTransaccion = false;
    if (Simulacion::activa()) {
        m_enlace.simula(QStringLiteral("ROLLBACK TO SAVEPOINT lq_simulacion"));
        return;
    }
    QSqlDatabase db = m_enlace.bd();
    QElapsedTimer reloj;
    reloj.start();
    if (!db.rollback())
        m_enlace.falla(QStringLiteral("deshacer la transacción"), QStringLiteral("ROLLBACK"),
                       m_enlace.motivoDe(db.lastError(), reloj));
}
Valor Conexion::paraColumna(const QString& tabla, const QString& columna, const Valor& valor) {
    return m_catalogo.paraColumna(tabla, columna, valor);
}

const QHash<QString, QMetaType::Type>& Conexion::columnas(const QString& tabla) {
    return m_catalogo.columnas(tabla);
}

QString Conexion::comoLoGuarda(const QString& tabla, const QString& columna, const QString& texto) {
    return m_catalogo.comoLoGuarda(tabla, columna, texto);
}

QString Conexion::igualComoLoGuarda(const QString& tabla, const QString& columna, const QString& expresion,
                                    const QString& guardado) {
    return m_catalogo.igualComoLoGuarda(tabla, columna, expresion, guardado);
}

QString Conexion::enJuegoDe(const QString& tabla, const QString& columna, const QString& expresion) {
    return m_catalogo.enJuegoDe(tabla, columna, expresion);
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
    return m_escritor.insertaFilas(tabla, columnas, siguiente);
}

qint64 Conexion::insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                  const std::function<bool(QList<QList<Valor>>&)>& grupo, qint64* primerId) {
    return m_escritor.insertaFaltantes(tabla, columnas, existe, grupo, primerId);
}

QString Conexion::tablaDeValores(const QStringList& columnas, const QList<QList<Valor>>& filas) {
    return m_escritor.tablaDeValores(columnas, filas);
}

QString Conexion::literal(const Valor& valor) {
    return Literales::literal(valor);
}

void Conexion::agregaLiteral(QString& sql, const Valor& valor) {
    Literales::agregaLiteral(sql, valor);
}

QString Conexion::conValores(const QString& sql, const QList<Valor>& valores) {
    return Literales::conValores(sql, valores);
}

QString Conexion::lista(const QList<Valor>& valores) {
    return Literales::lista(valores);
}

QString Conexion::identificador(const QString& nombre, const QString& que) {
    return Literales::identificador(nombre, que);
}

qint64 Conexion::sentenciasEnviadas(const QString& base) {
    return CosturasDePrueba::sentenciasEnviadas(base);
}

void Conexion::reiniciaCuentas() {
    CosturasDePrueba::reiniciaCuentas();
}

void Conexion::fallaEnSentencia(const QString& base, int n) {
    CosturasDePrueba::fallaEnSentencia(base, n);
}

void Conexion::quitaFallas() {
    CosturasDePrueba::quitaFallas();
}

} // namespace hostlib
