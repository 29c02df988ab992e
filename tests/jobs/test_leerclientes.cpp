#include <BasesDePrueba.h>
#include <EntornoDePrueba.h>

#include <Error.h>
#include <clsLeerClientes.h>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

// Readable texts in failure messages.
namespace {

const QString kColumnasHost = QStringLiteral(
    "select Clave, Nombre, ClaveAdicional, Telefono1, Calle, NumExterior, NumInterior, Telefono2, Colonia, "
    "Localidad, Estado, CP, cast(cast(FechaRegistro as date) as char) from clientes order by Clave + 0, Clave");

void ponMarcador(const BasesDePrueba& bases, const QString& valor) {
    bases.ejecuta(bases.host(), QStringLiteral("insert into configura (Dato, Valor, Tipo, Descripcion) values "
                                               "('UCL_Quirolan', '%1', 'N', 'Ultimo cliente leído, Quirolan') "
                                               "on duplicate key update Valor = values(Valor)")
                                    .arg(valor));
}

QString marcador(const BasesDePrueba& bases) {
    return bases.valor(bases.host(), QStringLiteral("select Valor from configura where Dato = 'UCL_Quirolan'"));
}

// Platform customers with only a name; the ids are given in the order they are inserted.
void clientesRemotos(const BasesDePrueba& bases, const QList<int>& ids) {
    for (int id : ids)
        bases.ejecuta(bases.plataforma(),
                      QStringLiteral("insert into clientes (id_cliente, Nombre) values (%1, 'Cliente %1')").arg(id));
}

QStringList claves(const BasesDePrueba& bases) {
    QStringList r;
    for (const auto& fila : bases.filas(bases.host(), QStringLiteral("select Clave from clientes order by Clave + 0")))
        r << fila.first();
    return r;
}

QString repite(const QString& s, int n) {
    return s.repeated(n);
}

} // namespace

// Every column of the mapping: joins, cuts in characters, Spanish upper case, NULLs.
TEST(LeerClientes, CopiaCadaColumnaComoLaTablaDeCorrespondencia) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));

    const QString emoji = QStringLiteral("😀");
    bases.ejecuta(bases.plataforma(), QStringLiteral(R"(
insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, tel_casa, Calle, numero_ext, numero_int, sms_cel,
                      Colonia, Localidad, Estado, CP, fecha_registro) values
 (1, 'José', 'Peña Núñez', 'AbC-123', '55 1234 ext. a', 'av. reforma', '12-b', 'depto ñ', 'cel 044',
  'centro histórico', 'cdmx', 'ciudad de méxico', '06000', '2024-03-05'),
 (2, 'ana', null, null, null, null, null, null, null, null, null, null, null, null),
 (3, null, null, null, null, null, null, null, null, null, null, null, null, null),
 (4, repeat('a', 100), repeat('b', 30), 'abcdefghijKLMNOPQRSTuvwxy', repeat('1', 30), repeat('c', 110),
  repeat('e', 45), repeat('i', 41), repeat('2', 26), repeat('o', 101), repeat('ñ', 35), repeat('é', 31),
  '12345678901', '2025-12-31'),
 (5, concat(repeat('ü', 118), '%1%1'), 'z', concat(repeat('x', 19), '%1', 'yz'), null, null, null, null, null,
  concat(repeat('a', 99), 'ß'), null, null, concat('1234567', '%1', '89'), null),
 (6, 'O''Brien', 'back\\slash', 'it''s', null, null, null, null, null, null, null, null, null, null))")
                                          .arg(emoji));

    clsLeerClientes(t.e).LeerClientes();

    const QList<QStringList> esperadas = {
        {"1", "JOSÉ PEÑA NÚÑEZ", "AbC-123", "55 1234 EXT. A", "AV. REFORMA", "12-B", "DEPTO Ñ", "CEL 044",
         "CENTRO HISTÓRICO", "CDMX", "CIUDAD DE MÉXICO", "06000", "2024-03-05"},
        QStringList{"2", "ANA "} + QStringList(10, QString()) + QStringList{"<NULL>"},
        QStringList{"3", " "} + QStringList(10, QString()) + QStringList{"<NULL>"},
        {"4", repite("A", 100) + " " + repite("B", 19), "abcdefghijKLMNOPQRST", repite("1", 25), repite("C", 100),
         repite("E", 40), repite("I", 40), repite("2", 25), repite("O", 100), repite("Ñ", 30), repite("É", 30),
         "1234567890", "2025-12-31"},
        // A character outside the BMP counts as one and is never split; a capital longer than its
        // letter is cut to the column's width.
        QStringList{"5", repite("Ü", 118) + emoji + emoji, repite("x", 19) + emoji, "", "", "", "", "",
                    repite("A", 99) + "S", "", "", "1234567" + emoji + "89", "<NULL>"},
        QStringList{"6", "O'BRIEN BACK\\SLASH", "it's", "", "", "", "", "", "", "", "", "", "<NULL>"},
    };
    const auto filas = bases.filas(bases.host(), kColumnasHost);
    ASSERT_EQ(filas.size(), esperadas.size());
    for (qsizetype i = 0; i < filas.size(); ++i) {
        // As the host keeps them: a latin1 table's "?" for what it cannot hold, and the column's
        // default (the day of the insert) where the platform has no date.
        QStringList esperada;
        for (const QString& campo : esperadas[i])
            esperada << bases.enHost(campo);
        if (bases.deInstalacion() && esperada.last() == "<NULL>")
            esperada.last() = bases.valor(bases.host(), "select cast(current_date as char)");
        EXPECT_EQ(filas[i], esperada) << "Clave " << esperadas[i].first().toStdString();
    }
    EXPECT_EQ(marcador(bases), "6");
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 6, insertados 6, existentes 0")));
}

// The progress label, the window and the completion message of a run.
TEST(LeerClientes, MuestraElAvanceYAvisaAlTerminar) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("insert into clientes (id_cliente, Nombre, Apellidos) values (5, 'José', 'Peña'), "
                                 "(7, null, 'Ruiz')"));

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(t.pantalla.progresos, QStringList({"1 de 2\r\nClave: 5\r\nJosé", "2 de 2\r\nClave: 7\r\n"}));
    EXPECT_TRUE(t.pantalla.habilitada);
    EXPECT_FALSE(t.pantalla.progresoVisible);
    EXPECT_FALSE(t.pantalla.espera);
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
    EXPECT_EQ(t.pantalla.avisos[0].titulo, "Atención");
    EXPECT_EQ(claves(bases), QStringList({"5", "7"}));
}

TEST(LeerClientes, UnClienteExistenteNoSeTocaPeroCuentaYPuedeSerElMarcador) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    bases.ejecuta(bases.host(), QStringLiteral("insert into clientes (Clave, Nombre, ClaveAdicional, Calle) values "
                                               "('7', 'ORIGINAL', 'vieja', 'sin cambio')"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("insert into clientes (id_cliente, Nombre, Tarjeta, Calle) values "
                                 "(5, 'Nuevo', 'T5', 'calle'), (7, 'Otro nombre', 'nueva', 'otra calle')"));

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("select Nombre, ClaveAdicional, Calle from clientes "
                                                       "where Clave = '7'")),
              QList<QStringList>({{"ORIGINAL", "vieja", "sin cambio"}}));
    EXPECT_EQ(claves(bases), QStringList({"5", "7"}));
    EXPECT_EQ(marcador(bases), "7");
    EXPECT_EQ(t.pantalla.progresos.size(), 2);
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 2, insertados 1, existentes 1")));
}

// Without a primary key InnoDB keeps (and returns) the rows in the order they were inserted, so
// the platform delivers 30, 10, 20 to a query without an ordering clause.
TEST(LeerClientes, ElMarcadorEsElUltimoIdEntregadoAunqueNoSeaElMayor) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("alter table clientes modify id_cliente int not null, drop primary key"));
    clientesRemotos(bases, {30, 10, 20});
    ASSERT_EQ(bases.filas(bases.plataforma(), QStringLiteral("select id_cliente from clientes where id_cliente>0")),
              QList<QStringList>({{"30"}, {"10"}, {"20"}}))
        << "the fixture needs the server to deliver the rows out of key order";

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(claves(bases), QStringList({"10", "20", "30"}));
    EXPECT_EQ(marcador(bases), "20");

    // The next run reads 30 again and only counts it.
    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(claves(bases), QStringList({"10", "20", "30"}));
    EXPECT_EQ(marcador(bases), "30");
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 1, insertados 0, existentes 1")));
}

// Nothing above the marker: the marker stays, the end is still announced (unless unattended).
TEST(LeerClientes, SinClientesNuevosElMarcadorNoCambia) {
    for (bool automatico : {false, true}) {
        SCOPED_TRACE(automatico ? "unattended" : "attended");
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        t.e.bAutomatico = automatico;
        ponMarcador(bases, QStringLiteral("15"));
        clientesRemotos(bases, {3, 15});

        clsLeerClientes(t.e).LeerClientes();

        EXPECT_EQ(marcador(bases), "15");
        EXPECT_TRUE(claves(bases).isEmpty());
        EXPECT_TRUE(t.pantalla.progresos.isEmpty());
        EXPECT_EQ(t.pantalla.avisos.size(), automatico ? 0 : 1);
        EXPECT_TRUE(t.pantalla.habilitada);
        EXPECT_FALSE(t.pantalla.progresoVisible);
        EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 0, insertados 0, existentes 0")));
    }
}

// A second run over the same platform data writes nothing at all in the host.
TEST(LeerClientes, UnaSegundaCorridaNoEscribeNada) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    clientesRemotos(bases, {1, 2, 3});
    clsLeerClientes(t.e).LeerClientes();
    const auto clientes = bases.filas(bases.host(), kColumnasHost);
    const auto configura = bases.filas(bases.host(), QStringLiteral("select * from configura order by Dato"));
    ASSERT_EQ(clientes.size(), 3);

    // Any row written from now on would count here.
    bases.ejecuta(bases.host(), QStringLiteral("create table escrituras (n int not null)"));
    bases.ejecuta(bases.host(), QStringLiteral("insert into escrituras values (0)"));
    for (const char* tabla : {"clientes", "configura"})
        for (const char* evento : {"insert", "update"})
            bases.ejecuta(bases.host(), QStringLiteral("create trigger cuenta_%1_%2 after %2 on %1 for each row "
                                                       "update escrituras set n = n + 1")
                                            .arg(QLatin1String(tabla), QLatin1String(evento)));

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("select n from escrituras")), "0");
    EXPECT_EQ(bases.filas(bases.host(), kColumnasHost), clientes);
    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("select * from configura order by Dato")), configura);
}

// The host refuses one row: it is skipped with a line naming it, the others are stored, the
// marker moves as it would have, and the run counts the skipped row for its exit status.
TEST(LeerClientes, UnaFilaRechazadaSeOmiteYLasDemasSeGuardan) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    clientesRemotos(bases, {1, 2, 3, 4});
    bases.ejecuta(bases.host(), QStringLiteral("alter table clientes add constraint rechaza_3 check (Clave <> '3')"));

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(claves(bases), QStringList({"1", "2", "4"}));
    // Skipped is not given up: the marker stays below the refused customer.
    EXPECT_EQ(marcador(bases), "2");
    EXPECT_EQ(t.e.iFilasOmitidas, 1);
    EXPECT_TRUE(t.log().contains(QStringLiteral("fila omitida de clientes (Clave 3)"))) << qPrintable(t.log());
    EXPECT_TRUE(t.log().contains(QStringLiteral("Leer clientes: leídos 4, insertados 3, existentes 0, omitidos 1")));

    // Once the host takes it, the next run stores it and moves on.
    bases.ejecuta(bases.host(), QStringLiteral("alter table clientes drop constraint rechaza_3"));
    EntornoDePrueba otra(bases);
    clsLeerClientes(otra.e).LeerClientes();
    EXPECT_EQ(claves(bases), QStringList({"1", "2", "3", "4"}));
    EXPECT_EQ(marcador(bases), "4");
    EXPECT_EQ(otra.e.iFilasOmitidas, 0);
    EXPECT_TRUE(otra.log().contains(QStringLiteral("Leer clientes: leídos 2, insertados 1, existentes 1, omitidos 0")))
        << qPrintable(otra.log());
}

// A database that does not open: the job stops, says so and leaves the window alone.
TEST(LeerClientes, UnaBaseQueNoAbreDiceQueNoSeHizo) {
    for (bool remota : {true, false}) {
        SCOPED_TRACE(remota ? "platform" : "host");
        BasesDePrueba bases;
        EntornoDePrueba t(bases);
        ponMarcador(bases, QStringLiteral("0"));
        clientesRemotos(bases, {1});
        (remota ? t.e.oBdDRemota : t.e.oBdDLocal)->cMiBase = QStringLiteral("no_existe_lq");

        clsLeerClientes(t.e).LeerClientes();

        EXPECT_TRUE(t.e.bFallaConexion);
        ASSERT_EQ(t.pantalla.avisos.size(), 1);
        EXPECT_TRUE(t.pantalla.avisos[0].texto.startsWith(
            QStringLiteral("No se hizo Leer clientes: no se pudo abrir la base de datos %1 \"no_existe_lq\"")
                .arg(remota ? "remota" : "local")))
            << t.pantalla.avisos[0].texto.toStdString();
        EXPECT_TRUE(t.pantalla.progresos.isEmpty());
        EXPECT_TRUE(t.pantalla.habilitada);
        EXPECT_FALSE(t.pantalla.espera);
        EXPECT_TRUE(claves(bases).isEmpty());
        EXPECT_EQ(marcador(bases), "0");
    }
}

// The zero date some platforms keep for "no date" is no date: the host's default applies, and the
// customer is stored, not skipped (a NOT NULL column refuses the zero date itself).
TEST(LeerClientes, UnaFechaDeRegistroCeroEsSinFecha) {
    BasesDePrueba bases;
    EntornoDePrueba t(bases);
    ponMarcador(bases, QStringLiteral("0"));
    bases.ejecuta(bases.host(), QStringLiteral("alter table clientes modify FechaRegistro datetime not null default "
                                               "'2000-01-01 00:00:00'"));
    bases.ejecuta(bases.plataforma(),
                  QStringLiteral("set session sql_mode = ''; insert into clientes (id_cliente, Nombre, fecha_registro) "
                                 "values (1, 'CERO', '0000-00-00'), (2, 'CON FECHA', '2024-05-01')"));

    clsLeerClientes(t.e).LeerClientes();

    EXPECT_EQ(t.e.iFilasOmitidas, 0) << qPrintable(t.log());
    EXPECT_EQ(bases.consulta(QStringLiteral("h:select Clave, FechaRegistro from clientes order by Clave")),
              QStringLiteral("1|2000-01-01 00:00:00\n2|2024-05-01 00:00:00"));
    EXPECT_EQ(marcador(bases), "2");
}
