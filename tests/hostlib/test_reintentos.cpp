// A statement that the server undoes for a lock (a lock wait that ran out, a deadlock) is sent again
// outside a transaction, and inside one it is left to the caller, marked as one to run again.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Bloqueo.h>
#include <Conexion.h>
#include <Error.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace hostlib;

namespace {

class ReintentosTest : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(), "CREATE TABLE cuentas (Id INT PRIMARY KEY, N INT NOT NULL) ENGINE=InnoDB; "
                                    "INSERT INTO cuentas VALUES (1, 0), (2, 0)");
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << bdd.ultimoError().toStdString();
        // Each wait for a lock gives up after a second, well before the other lets go.
        cnn->Execute("SET SESSION innodb_lock_wait_timeout = 1");
    }
    void TearDown() override { bdd.CierraBdD(cnn); }

    BasesDePrueba bases;
    BasesDD bdd;
    std::unique_ptr<Conexion> cnn;
};

const QString kBloqueaFila1 = QStringLiteral("UPDATE cuentas SET N = N + 1 WHERE Id = 1");
// The gap after the last row: an insert of a new key waits on it.
const QString kBloqueaElFinal = QStringLiteral("SELECT Id FROM cuentas WHERE Id > 100 FOR UPDATE");

TEST_F(ReintentosTest, FueraDeUnaTransaccionLaSentenciaVuelveAEnviarseHastaQueElOtroSuelta) {
    struct Caso {
        const char* nombre;
        QString bloquea;
        std::function<void(Conexion&)> sentencia;
        const char* consulta; // what the table holds afterwards
        const char* queda;
    };
    const std::function<bool(QList<QList<Valor>>&)> unGrupo = [hecho = false](QList<QList<Valor>>& filas) mutable {
        if (std::exchange(hecho, true))
            return false;
        filas = {{Valor(1), Valor(5)}, {Valor(300), Valor(5)}};
        return true;
    };
    const Caso casos[] = {
        {"Execute (controlador)", kBloqueaFila1,
         [](Conexion& c) { c.Execute("UPDATE cuentas SET N = 10 WHERE Id = 1"); }, "SELECT N FROM cuentas WHERE Id = 1",
         "10"},
        {"insertaFilas (biblioteca cliente)", kBloqueaElFinal,
         [](Conexion& c) {
             c.insertaFilas("cuentas", {"Id", "N"}, {{Valor(200), Valor(7)}});
         },
         "SELECT N FROM cuentas WHERE Id = 200", "7"},
        {"insertaFaltantes", kBloqueaElFinal,
         [&](Conexion& c) {
             c.insertaFaltantes("cuentas", {"Id", "N"}, "x.Id = v.Id", unGrupo);
         },
         "SELECT GROUP_CONCAT(Id, ':', N ORDER BY Id) FROM cuentas", "1:10,2:0,200:7,300:5"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        QElapsedTimer reloj;
        {
            Bloqueo otro(bases, caso.bloquea, 1500);
            reloj.start();
            try {
                caso.sentencia(*cnn);
            } catch (const Error& e) {
                ADD_FAILURE() << e.mensaje().toStdString();
            }
        }
        // It did wait for the other, past the first try's lock wait.
        EXPECT_GE(reloj.elapsed(), 1000);
        EXPECT_EQ(bases.valor(bases.host(), caso.consulta).toStdString(), caso.queda);
    }
}

TEST_F(ReintentosTest, SinSoltarOEnUnaTransaccionFallaComoReintentableYNoComoRechazo) {
    struct Caso {
        const char* nombre;
        bool enTransaccion;
        const char* dice; // the message says how many times it was sent, or nothing of it
        bool sinMencion;
    };
    const Caso casos[] = {
        {"fuera de una transacción, agotados los intentos", false, "se envió 4 veces", false},
        {"en una transacción, al primer intento", true, "se envió", true},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Bloqueo otro(bases, kBloqueaFila1, 60000);
        if (caso.enTransaccion)
            cnn->BeginTrans();
        QElapsedTimer reloj;
        reloj.start();
        try {
            cnn->Execute("UPDATE cuentas SET N = 10 WHERE Id = 1");
            ADD_FAILURE() << "the statement went through a lock held all along";
        } catch (const Error& e) {
            EXPECT_TRUE(e.reintentable()) << e.mensaje().toStdString();
            EXPECT_FALSE(e.rechazadaPorElServidor()) << e.mensaje().toStdString();
            EXPECT_NE(e.mensaje().contains(QString::fromUtf8(caso.dice)), caso.sinMencion) << e.mensaje().toStdString();
        }
        // One lock wait only inside the transaction: the caller runs the transaction again.
        if (caso.enTransaccion) {
            EXPECT_LT(reloj.elapsed(), 2500);
            cnn->RollbackTrans();
        }
    }
}

} // namespace
