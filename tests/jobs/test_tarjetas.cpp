/*
 * Checks how ActualizarTarjetas copies each platform customer's Tarjeta into the host customer's
 * ClaveAdicional, matching the platform's id_cliente against the host's Clave as text. The first
 * test seeds eleven cases, then adds an update-counting trigger on the host's clientes. It runs
 * the job once and checks each host card, the host row count, the number of updates, the log line,
 * the progress texts and the final screen state. It then runs the job again and expects no further
 * update. The other tests cover a host that refuses one card, an empty platform, and a remote
 * database that cannot be opened.
 */
#include <BasesDePrueba.h>
#include <EntornoDePrueba.h>

#include <Error.h>
#include <clsLeerClientes.h>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

#include <optional>

// Readable texts in failure messages.
namespace {

const QString kNulo = QStringLiteral("<NULL>");

// Builds an SQL literal by doubling backslashes and apostrophes, so case 8 reaches both databases
// exactly as written: O'Ha\ra becomes 'O''Ha\\ra'. std::nullopt becomes an unquoted null.
QString literal(const std::optional<QString>& texto) {
    if (!texto)
        return QStringLiteral("null");
    QString s = *texto;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Each case has its own platform id and, when clave is set, its own host row, so the cases cannot
// affect one another.
struct Caso {
    const char* que;
    int id;                          // the platform's customer
    std::optional<QString> remota;   // its card
    std::optional<QString> clave;    // the host customer's Clave, none when there is no host customer
    std::optional<QString> anterior; // the host card before the run
    QString esperada;                // the host card after it ("<NULL>" for NULL)
    bool actualiza;                  // whether the host row receives an update
};

// Counts the update statements that reach a host customer row, changed or not.
void cuentaActualizaciones(const BasesDePrueba& bases) {
    // A single-row table, so the total is read back with a plain select of n.
    bases.ejecuta(bases.host(), QStringLiteral("create table actualizaciones (n int not null)"));
    bases.ejecuta(bases.host(), QStringLiteral("insert into actualizaciones values (0)"));
    bases.ejecuta(bases.host(), QStringLiteral("create trigger cuenta_actualizaciones after update on clientes "
                                               "for each row update actualizaciones set n = n + 1"));
}

} // namespace

TEST(ActualizarTarjetas, CopiaLasTarjetasQueCambiaron) {
    const QString emoji = QStringLiteral("😀");
    const QString larga = QStringLiteral("abcdefghijKLMNOPQRSTuvwxy");
    // Worked values: larga has 25 characters and the host keeps the first 20. Case 6 already holds
    // that cut, so it is not updated. Case 11 sends 19 x, the emoji and z, which is 21 characters.
    // It stores 19 x and the emoji, so the cut counts the emoji as one character. In case 10, id
    // 10 does not match Clave '010'. Five cases expect an update: 2, 4, 7, 8 and 11.
    const QList<Caso> casos = {
        {"equal cards", 1, "ABC", "1", "ABC", "ABC", false},
        {"case differs", 2, "abc", "2", "ABC", "abc", true},
        {"host card NULL", 3, "NUEVA", "3", std::nullopt, kNulo, false},
        {"remote card NULL clears", 4, std::nullopt, "4", "VIEJA", "", true},
        {"remote NULL, host empty", 5, std::nullopt, "5", "", "", false},
        {"cut equals host", 6, larga, "6", larga.left(20), larga.left(20), false},
        {"cut stored", 7, larga, "7", "vieja", larga.left(20), true},
        {"apostrophe and backslash", 8, "O'Ha\\ra' or '1'='1", "8", "x", "O'Ha\\ra' or '1'='1", true},
        {"no host customer", 9, "SOLA", std::nullopt, std::nullopt, "", false},
        {"leading zeros not found", 10, "DIEZ", "010", "CERO", "CERO", false},
        {"character outside the BMP", 11, QString("x").repeated(19) + emoji + "z", "11", "x",
         QString("x").repeated(19) + emoji, true},
    };

    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    int actualizaciones = 0;
    for (const auto& c : casos) {
        bases.ejecuta(
            bases.plataforma(),
            QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta) values (%1, 'Cliente %1', ").arg(c.id) +
                literal(c.remota) + QLatin1Char(')'));
        if (c.clave)
            bases.ejecuta(bases.host(),
                          QStringLiteral("insert into clientes (Clave, Nombre, ClaveAdicional) values (") +
                              literal(c.clave) + QStringLiteral(", 'HOST', ") + literal(c.anterior) + QLatin1Char(')'));
        actualizaciones += c.actualiza ? 1 : 0;
    }
    // Installed after the seeding loop, so the counter holds only the job's updates.
    cuentaActualizaciones(bases);

    clsLeerClientes(t.e).ActualizarTarjetas();

    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        if (!c.clave)
            continue;
        EXPECT_EQ(bases.valor(bases.host(),
                              QStringLiteral("select ClaveAdicional from clientes where Clave = ") + literal(c.clave)),
                  bases.enHost(c.esperada));
    }
    // Eleven cases minus case 9, which has no host row; the job adds none for it.
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select count(*) from clientes")), "10")
        << "no host customer is created";
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select n from actualizaciones")),
              QString::number(actualizaciones));
    EXPECT_TRUE(
        t.log().contains(QStringLiteral("Empatar números de tarjetas con clientes: leídos 11, tarjetas actualizadas %1")
                             .arg(actualizaciones)));

    // One progress text per platform customer, including the one with no host customer.
    ASSERT_EQ(t.pantalla.progresos.size(), casos.size());
    EXPECT_EQ(t.pantalla.progresos.first(), "1 de 11\r\nClave: 1\r\nCliente 1");
    EXPECT_EQ(t.pantalla.progresos.last(), "11 de 11\r\nClave: 11\r\nCliente 11");
    EXPECT_TRUE(t.pantalla.habilitada);
    EXPECT_FALSE(t.pantalla.progresoVisible);
    EXPECT_FALSE(t.pantalla.espera);
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    // Only the notice's first line is fixed; the lines after it are not checked here.
    EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");

    // Everything now agrees: a second run sends no update.
    clsLeerClientes(t.e).ActualizarTarjetas();
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select n from actualizaciones")),
              QString::number(actualizaciones));
}

// A card the host refuses is skipped by name and the others are updated; the next run, which
// compares every card again, updates it once the host takes it.
TEST(ActualizarTarjetas, UnaActualizacionRechazadaSeOmiteYLaSiguienteCorridaLaHace) {
    BasesDePrueba bases;
    bases.ejecuta(
        bases.plataforma(),
        QStringLiteral("insert into clientes (id_cliente, Tarjeta) values (1, 'UNO'), (2, 'DOS'), (3, 'TRES')"));
    bases.ejecuta(bases.host(), QStringLiteral("insert into clientes (Clave, ClaveAdicional) values "
                                               "('1', 'a'), ('2', 'b'), ('3', 'c')"));
    // The check makes the host reject exactly the card 'DOS', which belongs to Clave 2.
    bases.ejecuta(bases.host(),
                  QStringLiteral("alter table clientes add constraint rechaza_dos check (ClaveAdicional <> 'DOS')"));
    const auto tarjetas = [&] {
        return bases.filas(bases.host(), QStringLiteral("select ClaveAdicional from clientes order by Clave"));
    };
    {
        EntornoDePrueba t(bases);
        clsLeerClientes(t.e).ActualizarTarjetas();
        // Customers 1 and 3 are updated around the rejected row, which keeps its old card 'b', so
        // a refusal stops only that row.
        EXPECT_EQ(tarjetas(), QList<QStringList>({{"UNO"}, {"b"}, {"TRES"}}));
        EXPECT_EQ(t.e.iFilasOmitidas, 1);
        EXPECT_TRUE(t.log().contains(QStringLiteral("fila omitida de clientes (Clave 2), campo ClaveAdicional: el host "
                                                    "no la guardó: ")))
            << qPrintable(t.log());
        EXPECT_FALSE(t.pantalla.espera);
    }
    // A new EntornoDePrueba starts the second run with iFilasOmitidas at zero. The run compares
    // every card again, so the card left out before is updated now.
    bases.ejecuta(bases.host(), QStringLiteral("alter table clientes drop constraint rechaza_dos"));
    EntornoDePrueba t(bases);
    clsLeerClientes(t.e).ActualizarTarjetas();
    EXPECT_EQ(tarjetas(), QList<QStringList>({{"UNO"}, {"DOS"}, {"TRES"}}));
    EXPECT_EQ(t.e.iFilasOmitidas, 0);
}

// An empty platform still ends the run normally; a platform that does not open ends it with a
// message that it was not done.
TEST(ActualizarTarjetas, SinClientesRemotosOSinBase) {
    {
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        clsLeerClientes(t.e).ActualizarTarjetas();
        EXPECT_EQ(t.pantalla.avisos.size(), 1);
        EXPECT_TRUE(t.pantalla.habilitada);
        EXPECT_TRUE(t.log().contains(
            QStringLiteral("Empatar números de tarjetas con clientes: leídos 0, tarjetas actualizadas 0")));
    }
    {
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        // A database name that does not exist makes the remote open fail, which sets
        // bFallaConexion and ends the run with one notice and the screen enabled.
        t.e.oBdDRemota->cMiBase = QStringLiteral("no_existe_lq");
        clsLeerClientes(t.e).ActualizarTarjetas();
        EXPECT_TRUE(t.e.bFallaConexion);
        ASSERT_EQ(t.pantalla.avisos.size(), 1);
        EXPECT_TRUE(t.pantalla.avisos[0].texto.startsWith(QStringLiteral(
            "No se hizo Empatar números de tarjetas con clientes: no se pudo abrir la base de datos remota")));
        EXPECT_TRUE(t.pantalla.habilitada);
    }
}
