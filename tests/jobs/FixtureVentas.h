/*
 * Fixture for tests of the sales job. Each test gets its own host and platform test databases and
 * an environment built on them. The helpers lay out rows by pasting caller-written SQL text into
 * statements with arg. A test sets up the marker and its rows, calls corre to run
 * clsGrabaVentas::GrabarVentas, and then reads back rows in id order to compare them with tables
 * of expected text.
 */
#pragma once
#include <BasesDePrueba.h>
#include <EntornoDePrueba.h>
#include <clsGrabaVentas.h>

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

// Fresh host and platform databases with the sales marker set, and short ways to lay out
// tickets, statement rows and platform movements, run the job and read back what it wrote.
class FixtureVentas : public ::testing::Test {
protected:
    BasesDePrueba bases;
    // The environment is built from bases, so it must stay declared after bases: members are
    // initialized in declaration order.
    EntornoDePrueba t{bases};

    const QString& host() const { return bases.host(); }
    const QString& plataforma() const { return bases.plataforma(); }

    // The value is pasted between single quotes unescaped, so the caller passes a bare date text.
    // With replace into, setting the marker twice in one test does not add a second statement of
    // its own.
    void ponMarcador(const QString& valor) {
        bases.ejecuta(host(), QStringLiteral("replace into configura (Dato, Valor, Tipo, Descripcion) values "
                                             "('UFS_Quirolan', '%1', 'F', 'Ultima fecha en que subieron ventas, "
                                             "Quirolan')")
                                  .arg(valor));
    }
    QString marcador() const {
        return bases.valor(host(), QStringLiteral("select Valor from configura where Dato='UFS_Quirolan'"));
    }

    // The name is made from the key, so key "7" gives "CLIENTE 7". Puntos goes in bare, as a
    // number literal.
    void cliente(const QString& clave, const QString& puntos = QStringLiteral("0")) {
        bases.ejecuta(host(),
                      QStringLiteral("insert into clientes (Clave, Nombre, Puntos) values ('%1', 'CLIENTE %1', %2)")
                          .arg(clave, puntos));
    }
    QString saldo(const QString& clave) const {
        return bases.valor(host(), QStringLiteral("select Puntos from clientes where Clave='%1'").arg(clave));
    }

    // values: the column list's values as SQL literals, already quoted.
    void ticket(const QString& valores) {
        bases.ejecuta(host(),
                      QStringLiteral("insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, "
                                     "PuntosUsados, CpnId) values (%1)")
                          .arg(valores));
    }
    void ajuste(const QString& valores) {
        bases.ejecuta(host(), QStringLiteral("insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, "
                                             "Usuario, Ticket) values (%1)")
                                  .arg(valores));
    }
    // The caller gives the first six columns, id_cliente through Adicional. Ticket, Promocion and
    // Usuario are filled with the three trailing ''.
    void movimientoRemoto(const QString& valores) {
        // The texts the strict schema defaults to '' are given: the installations' schema leaves them NULL.
        bases.ejecuta(plataforma(),
                      QStringLiteral("insert into log_saldos (id_cliente, operacion, puntos, Fecha, "
                                     "razon, Adicional, Ticket, Promocion, Usuario) values (%1, '', '', '')")
                          .arg(valores));
    }

    // A new job is built on t.e for each call, so calling corre twice runs the job twice on the
    // same databases.
    void corre() {
        clsGrabaVentas job(t.e);
        job.GrabarVentas();
    }

    // The ifnull turns a NULL Adicional into 0 for comparison. Ordering by id_transaccion lists
    // movements in the order they were inserted.
    QList<QStringList> remotos(const QString& columnas = QStringLiteral(
                                   "id_cliente, operacion, puntos, Fecha, razon, Ticket, Promocion, Venta, "
                                   "Usuario, ifnull(Adicional, 0)")) const {
        return bases.filas(plataforma(),
                           QStringLiteral("select %1 from log_saldos order by id_transaccion").arg(columnas));
    }
    QList<QStringList> estado(const QString& columnas = QStringLiteral(
                                  "Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, Ticket")) const {
        return bases.filas(host(), QStringLiteral("select %1 from edoctapuntos order by Id").arg(columnas));
    }
    // The count comes back as text and is turned into an int; text that is not a number would give
    // 0.
    int cuenta(const QString& base, const QString& tabla) const {
        return bases.valor(base, QStringLiteral("select count(*) from %1").arg(tabla)).toInt();
    }
};
