/*
 * Opens one client-library connection per object, with a five-second connect timeout and the
 * utf8mb4 character set, and closes it in the destructor. Each call runs a single statement and
 * returns it as a hostlib::Resultado with its rows, affected count and insert id. It throws with
 * the server's message when the connection or the statement fails.
 */
#include "Administracion.h"

#include "BasesDePrueba.h"

#include <mysql.h>

#include <stdexcept>
#include <string>

Administracion::Administracion(const QString& base) : m_mysql(mysql_init(nullptr)) {
    if (!m_mysql)
        throw std::runtime_error("test server: no memory for a connection");
    const unsigned segundos = 5;
    mysql_optionsv(m_mysql, MYSQL_OPT_CONNECT_TIMEOUT, &segundos);
    mysql_optionsv(m_mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const QByteArray servidor = ServidorDePrueba::servidor().toUtf8(), usuario = ServidorDePrueba::usuario().toUtf8(),
                     password = ServidorDePrueba::password().toUtf8(), bd = base.toUtf8();
    // An empty base name connects without selecting a database, which is how the database pair is
    // created and dropped.
    if (!mysql_real_connect(m_mysql, servidor.constData(), usuario.constData(), password.constData(),
                            bd.isEmpty() ? nullptr : bd.constData(), unsigned(ServidorDePrueba::puerto()), nullptr,
                            0)) {
        // The message is copied before mysql_close, which frees the handle that holds it.
        const std::string motivo = mysql_error(m_mysql);
        mysql_close(m_mysql);
        throw std::runtime_error("test server: cannot connect: " + motivo);
    }
}

Administracion::~Administracion() {
    mysql_close(m_mysql);
}

hostlib::Resultado Administracion::corre(const QString& sql) const {
    const QByteArray texto = sql.toUtf8();
    MYSQL_RES* filas = nullptr;
    if (mysql_real_query(m_mysql, texto.constData(), static_cast<unsigned long>(texto.size())) == 0) {
        // mysql_store_result returns null both for a statement without a result set and for a
        // failed fetch. A field count of zero marks the first case; the second falls through to
        // the throw.
        filas = mysql_store_result(m_mysql);
        if (filas || mysql_field_count(m_mysql) == 0)
            return hostlib::Resultado(filas, qint64(mysql_affected_rows(m_mysql)), qint64(mysql_insert_id(m_mysql)));
    }
    throw std::runtime_error("test SQL failed: " + sql.toStdString() + ": " + mysql_error(m_mysql));
}
