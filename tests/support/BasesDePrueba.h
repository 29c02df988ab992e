#pragma once
#include <BasesDD.h>

#include <QList>
#include <QString>
#include <QStringList>

// The private MariaDB started for the tests (folder in LQ_DB_DIR, user "lq").
namespace ServidorDePrueba {
QString servidor(); // "127.0.0.1"
int puerto();
QString usuario();  // "lq"
QString password(); // read from the server folder, never from a command line
} // namespace ServidorDePrueba

// A fresh host database and a fresh platform database, with their schema loaded, for one test;
// both are dropped when it ends. Names are unique per process and instance.
class BasesDePrueba {
public:
    // Which pair of schemas: our own strict one (host.sql, plataforma.sql), or the one that
    // reproduces real installations (host_instalacion.sql, plataforma_instalacion.sql).
    enum class Esquema { Estricto, Instalacion };
    // The pair the variable LQ_ESQUEMA names ("instalacion"); the strict one when it is unset.
    static Esquema esquemaDelEntorno();

    BasesDePrueba() : BasesDePrueba(esquemaDelEntorno()) {}
    explicit BasesDePrueba(Esquema esquema);
    ~BasesDePrueba();
    BasesDePrueba(const BasesDePrueba&) = delete;
    BasesDePrueba& operator=(const BasesDePrueba&) = delete;

    const QString& host() const { return m_host; }
    const QString& plataforma() const { return m_plataforma; }
    Esquema esquema() const { return m_esquema; }
    bool deInstalacion() const { return m_esquema == Esquema::Instalacion; }
    // The text as the host's text columns keep it: the installations' latin1 tables turn each
    // character they cannot hold into "?".
    QString enHost(const QString& texto) const;
    // A coupon row as the host keeps it where the promotion leaves a column unset: the tokens "F",
    // "P" and "Fin" at those positions become the table's default FactorDePuntos, puntos and
    // FinPromocion.
    QStringList cuponConDefaults(QStringList fila, qsizetype factor, qsizetype puntos, qsizetype fin) const;

    // Points a database object at one of the two databases of this test.
    void configura(hostlib::BasesDD& bdd, const QString& base) const;

    // Fixture statements and read-backs, through an administrative connection of the test's own
    // (it does not count as the program's statements). Several statements may be separated by ';'.
    void ejecuta(const QString& base, const QString& sql) const;
    // Each row as its fields' text (NULL as "<NULL>"), in the order the query gives.
    QList<QStringList> filas(const QString& base, const QString& sql) const;
    // The first field of the first row ("<NULL>" for NULL, "" when there is no row).
    QString valor(const QString& base, const QString& sql) const;
    // A query on the host ("h:" in front) or the platform ("p:"): its rows, fields joined by '|'
    // and rows by '\n'.
    QString consulta(const QString& q) const;

private:
    Esquema m_esquema;
    QString m_host;
    QString m_plataforma;
};
