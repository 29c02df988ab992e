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

Resultado Conexion::flujo(const QString& sql, const QList<Valor>& valores, const QString& origen) {
    antesDeEnviar(sql);
    MYSQL* mysql = m_enlace.manija();
    const QByteArray texto = (valores.isEmpty() ? sql : Literales::conValores(sql, valores)).toUtf8();
    QElapsedTimer reloj;
    reloj.start();
    for (int intentos = 1; mysql_real_query(mysql, texto.constData(), texto.size()) != 0; reloj.start()) {
        const int codigo = m_enlace.codigoDelError();
        if (!otraVez(codigo, intentos))
            m_enlace.falla(QStringLiteral("ejecutar"), sql, conIntentos(m_enlace.motivoDelCliente(reloj), intentos),
                           codigo);
    }
    MYSQL_RES* r = mysql_use_result(mysql);
    if (!r)
        m_enlace.falla(QStringLiteral("ejecutar"), sql,
                       mysql_errno(mysql) ? m_enlace.motivoDelCliente() : QStringLiteral("la sentencia no da filas"),
                       m_enlace.codigoDelError());
    return Resultado(r, mysql, origen, descripcion());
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
    return !Simulacion::activa() || Simulacion::revisa(sql, base(), m_enlace);
}

Resultado Conexion::ejecuta(const QString& sql, const QList<Valor>& valores) {
    // A write the simulation reports instead of running: no rows, none changed.
    if (!antesDeEnviar(sql))
        return Resultado();
    // The values go in as literals escaped here rather than through the server's prepared statements,
    // which would cost two or three round trips (prepare, execute, close) instead of one.
    const QByteArray texto = (valores.isEmpty() ? sql : Literales::conValores(sql, valores)).toUtf8();
    Resultado r;
    envia(sql, sql.size(), texto, &r);
    return r;
}

// A statement already in UTF-8: muestra is its beginning and caracteres its length, for the count,
// the simulation and the log.
qint64 Conexion::ejecutaUtf8(const QString& muestra, qsizetype caracteres, const QByteArray& texto, qint64* id) {
    if (!antesDeEnviar(muestra, caracteres)) {
        if (id)
            *id = 0;
        return 0;
    }
    Resultado r;
    envia(muestra, caracteres, texto, &r);
    if (id)
        *id = r.idNuevo();
    return r.filasAfectadas();
}

bool Conexion::enviaVarias(const QString& muestra, const QByteArray& texto, const CargaEnMemoria::Fuente* fuente,
                           const QList<int>& toleradas, QList<Enlace::Respuesta>& respuestas) {
    respuestas.clear();
    if (!antesDeEnviar(muestra, muestra.size()))
        return true;
    QElapsedTimer reloj;
    reloj.start();
    if (!m_enlace.enviaVarias(texto, fuente, respuestas)) {
        const int codigo = m_enlace.codigoDelError();
        if (toleradas.contains(codigo))
            return false;
        m_enlace.falla(QStringLiteral("ejecutar"), muestra, m_enlace.motivoDelCliente(reloj), codigo, muestra.size());
    }
    return true;
}

// Sends it again while the server asks to (outside a transaction), notes the ids it gave and, in a
// simulation, the rows it changed.
void Conexion::envia(const QString& muestra, qsizetype caracteres, const QByteArray& texto, Resultado* r) {
    QElapsedTimer reloj;
    for (int intentos = 1;;) {
        reloj.start();
        if (m_enlace.envia(texto, r))
            break;
        const int codigo = m_enlace.codigoDelError();
        if (!otraVez(codigo, intentos))
            m_enlace.falla(QStringLiteral("ejecutar"), muestra, conIntentos(m_enlace.motivoDelCliente(reloj), intentos),
                           codigo, caracteres);
    }
    // As LAST_INSERT_ID(): a statement that generates no id leaves the previous one.
    if (r->idNuevo() != 0) {
        m_ultimoId = r->idNuevo();
        anotaIds(muestra, r->filasAfectadas());
    }
    if (Simulacion::activa())
        Simulacion::anota(base(), muestra, r->filasAfectadas());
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
    return ejecuta(sql, valores).filasAfectadas();
}

Resultado Conexion::consulta(const QString& sql, const QList<Valor>& valores) {
    return ejecuta(sql, valores);
}

void Conexion::BeginTrans() {
    cuenta(QStringLiteral("BEGIN"));
    if (Simulacion::activa())
        m_enlace.simula(QStringLiteral("SAVEPOINT lq_simulacion"));
    else
        m_enlace.pregunta(QStringLiteral("iniciar la transacción"), QStringLiteral("BEGIN"));
    m_enTransaccion = true;
}

void Conexion::CommitTrans() {
    cuenta(QStringLiteral("COMMIT"));
    if (Simulacion::activa())
        m_enlace.simula(QStringLiteral("RELEASE SAVEPOINT lq_simulacion"));
    else
        m_enlace.pregunta(QStringLiteral("confirmar la transacción"), QStringLiteral("COMMIT"));
    // Only now: after a failed COMMIT the transaction is still there to roll back.
    m_enTransaccion = false;
}

void Conexion::RollbackTrans() {
    cuenta(QStringLiteral("ROLLBACK"));
    m_enTransaccion = false;
    if (Simulacion::activa())
        m_enlace.simula(QStringLiteral("ROLLBACK TO SAVEPOINT lq_simulacion"));
    else
        m_enlace.pregunta(QStringLiteral("deshacer la transacción"), QStringLiteral("ROLLBACK"));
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

QString Conexion::condicionDeLlave(const QString& tabla, const QString& columna) {
    return m_escritor.condicionDeLlave(tabla, columna);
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

qint64 Conexion::insertaFaltantes(const QString& tabla, const QStringList& columnas, const QString& existe,
                                  qsizetype grupos, const std::function<void(qsizetype, QList<QList<Valor>>&)>& grupo,
                                  qint64* primerId) {
    return m_escritor.insertaFaltantes(tabla, columnas, existe, grupos, grupo, primerId);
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
