// A batch the host stores in a transaction of its own, undone by the server because the point of
// sale held a row it needed for longer than the lock wait: sent again whole, stored once, and the
// run goes on. The server's lock wait is shortened for every connection, so this runs alone.
#include <BasesDePrueba.h>
#include <Bloqueo.h>
#include <EntornoDePrueba.h>
#include <clsLeerClientes.h>

#include <gtest/gtest.h>

namespace {

TEST(ReintentoDelLote, UnLoteDeshechoPorUnaEsperaSeEnviaOtraVezYSeGuardaUnaVez) {
    BasesDePrueba bases;
    const QString antes = bases.valor(bases.host(), QStringLiteral("select @@GLOBAL.innodb_lock_wait_timeout"));
    bases.ejecuta(bases.host(), QStringLiteral("set global innodb_lock_wait_timeout = 1"));
    struct Restaura {
        const BasesDePrueba& b;
        QString valor;
        ~Restaura() { b.ejecuta(b.host(), QStringLiteral("set global innodb_lock_wait_timeout = %1").arg(valor)); }
    } restaura{bases, antes};

    bases.ejecuta(bases.host(), QStringLiteral("insert into configura (Dato, Valor, Tipo) values ('UCL_Quirolan', '0', "
                                               "'N')"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("insert into clientes (id_cliente, Nombre) values (1, 'UNO'), (2, 'DOS'), (3, 'TRES')"));
    EntornoDePrueba t(bases);
    {
        // The point of sale adds customer 2 and takes a second and a half to decide against it.
        Bloqueo pos(bases, QStringLiteral("insert into clientes (Clave, Nombre) values ('2', 'EN LA CAJA')"), 1500);
        clsLeerClientes(t.e).LeerClientes();
    }

    EXPECT_EQ(bases.consulta(QStringLiteral("h:select Clave, Nombre from clientes order by Clave")),
              QStringLiteral("1|UNO \n2|DOS \n3|TRES ")); // no surname: the name and a blank
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select Valor from configura where Dato='UCL_Quirolan'")),
              QStringLiteral("3"));
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 3, insertados 3, existentes 0, omitidos 0")))
        << qPrintable(t.log());
}

} // namespace
