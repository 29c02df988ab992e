// The database objects against the private server: values, recordsets, settings, ids, failures.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>
#include <Fechas.h>
#include <Movimientos.h>
#include <Objeto.h>
#include <Utilerias.h>

#include <gtest/gtest.h>

#include <memory>

using namespace hostlib;

namespace {

// Checks the database layer (BasesDD, Conexion, Recordset, Valor, Movimientos, CreateObject)
// against the test server set up by BasesDePrueba. Most tests use the BasesDDTest fixture, which
// opens one connection to the host database before each test and closes the recordset and then the
// connection afterwards. Each test writes or reads through the library and then checks the server
// directly with bases.valor or bases.filas, so the library cannot confirm its own result. Failures
// are injected per database with Conexion::fallaEnSentencia and cleared in TearDown. The small
// helper s turns QString into std::string so that gtest can print mismatches readably.
std::string s(const QString& t) {
    return t.toStdString();
}

// Fixture: every test starts with cnn open on the host database and rs empty, and can reopen rs
// through bdd as often as it needs.
class BasesDDTest : public ::testing::Test {
protected:
    void SetUp() override {
        // configura has to run before AbrirBdD because it fills in the connection data that the
        // opening uses; the ASSERT stops the test and prints ultimoError if the opening is
        // refused.
        bases.configura(bdd, bases.host());
        ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << s(bdd.ultimoError());
    }
    void TearDown() override {
        // The recordset is closed before the connection it came from. quitaFallas is called so
        // that a failure armed by one test cannot fail a statement in the next test.
        bdd.CierraTabla(rs);
        bdd.CierraBdD(cnn);
        Conexion::quitaFallas();
    }

    BasesDePrueba bases;
    BasesDD bdd;
    // Owned here and filled by AbrirBdD and AbrirTabla. CierraBdD leaves the pointer empty, as the
    // closing test checks.
    std::unique_ptr<Conexion> cnn;
    std::unique_ptr<Recordset> rs;
};

// One column of each kind the jobs meet.
const char* const kTablaDeTipos = "CREATE TABLE tipos ("
                                  " Id INT AUTO_INCREMENT PRIMARY KEY,"
                                  " Texto VARCHAR(100) NULL,"
                                  " Importe DECIMAL(14,2) NULL,"
                                  " Exacto DECIMAL(30,10) NULL,"
                                  " Entero INT NULL,"
                                  " Grande BIGINT NULL,"
                                  " Doble DOUBLE NULL,"
                                  " Fecha DATE NULL,"
                                  " Hora TIME NULL,"
                                  " Momento DATETIME NULL,"
                                  " Cuenta INT NOT NULL DEFAULT 7)";

// One round-trip case: the column written, the value put in it, and the kind and text expected
// when the row is read back.
struct Ida {
    const char* columna;
    Valor entra;
    Valor::Tipo tipoSale;
    // The same text is expected from the server itself, except for NULL, which bases.valor shows
    // as "<NULL>".
    QString textoSale;
};

// Empty text stays empty text in the VARCHAR column, but turns into NULL in DECIMAL, INT and DATE
// columns. DECIMAL(14,2) pads to its scale, so "118.5" reads back as "118.50". The BIGINT value
// 9007199254740993 is 2^53+1, the first integer a double cannot hold, so reading it back unchanged
// shows it never passed through a double.
TEST_F(BasesDDTest, ValuesKeepTheirKindThroughARecordsetRoundTrip) {
    bases.ejecuta(bases.host(), kTablaDeTipos);
    const QList<Ida> casos = {
        {"Texto", Valor(QStringLiteral("Peña Ñúñez")), Valor::Tipo::Texto, QStringLiteral("Peña Ñúñez")},
        {"Texto", Valor(QStringLiteral("O'Brien")), Valor::Tipo::Texto, QStringLiteral("O'Brien")},
        {"Texto", Valor(QStringLiteral("C:\\ruta\\n\\")), Valor::Tipo::Texto, QStringLiteral("C:\\ruta\\n\\")},
        {"Texto", Valor(QStringLiteral("dice \"hola\"; --")), Valor::Tipo::Texto, QStringLiteral("dice \"hola\"; --")},
        {"Texto", Valor(QStringLiteral("pizza 🍕 𝄞")), Valor::Tipo::Texto, QStringLiteral("pizza 🍕 𝄞")},
        {"Texto", Valor(QString()), Valor::Tipo::Texto, QString()},
        {"Texto", Valor(), Valor::Tipo::Nulo, QString()},
        {"Importe", Valor::decimal(QStringLiteral("118.5")), Valor::Tipo::Decimal, QStringLiteral("118.50")},
        {"Importe", Valor::decimal(QStringLiteral("0.1")), Valor::Tipo::Decimal, QStringLiteral("0.10")},
        {"Importe", Valor::decimal(QStringLiteral("-0.07")), Valor::Tipo::Decimal, QStringLiteral("-0.07")},
        {"Importe", Valor(QString()), Valor::Tipo::Nulo, QString()},
        // Beyond a double's 17 digits: only a text path keeps every one of them.
        {"Exacto", Valor::decimal(QStringLiteral("12345678901234567890.0123456789")), Valor::Tipo::Decimal,
         QStringLiteral("12345678901234567890.0123456789")},
        {"Entero", Valor(42), Valor::Tipo::Entero, QStringLiteral("42")},
        {"Entero", Valor(QString()), Valor::Tipo::Nulo, QString()},
        {"Grande", Valor(qint64(9007199254740993)), Valor::Tipo::Entero, QStringLiteral("9007199254740993")},
        {"Doble", Valor(0.1), Valor::Tipo::Real, QStringLiteral("0.1")},
        {"Fecha", Valor(QDate(2026, 2, 28)), Valor::Tipo::Fecha, QStringLiteral("2026-02-28")},
        {"Fecha", Valor(QString()), Valor::Tipo::Nulo, QString()},
        {"Hora", Valor(QTime(23, 59, 58)), Valor::Tipo::Hora, QStringLiteral("23:59:58")},
        {"Momento", Valor(QDateTime(QDate(2026, 12, 12), QTime(7, 5, 9))), Valor::Tipo::FechaHora,
         QStringLiteral("2026-12-12 07:05:09")},
        {"Momento", Valor(QStringLiteral("2026-12-31 23:00:01")), Valor::Tipo::FechaHora,
         QStringLiteral("2026-12-31 23:00:01")},
    };
    // Each case inserts a fresh row. "where 1=0" gives an empty result that still carries the
    // table's columns for AddNew. LastId then finds that row again so it can be read back.
    for (const Ida& c : casos) {
        SCOPED_TRACE(std::string(c.columna) + " <- " + s(c.entra.texto()));
        bdd.AbrirTabla(rs, *cnn, QStringLiteral("tipos where 1=0"));
        rs->AddNew();
        rs->Asigna(QString::fromLatin1(c.columna), c.entra);
        rs->Update();
        const qint64 id = bdd.LastId(*cnn, QStringLiteral("tipos"), QStringLiteral("Id"));

        // The empty fourth argument gives no field list, and the row comes back with every column,
        // including Cuenta. The id is bound as a parameter.
        ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("tipos where Id=?"), {}, QList<Valor>{Valor(id)}));
        const Valor leido = rs->Campo(QString::fromLatin1(c.columna));
        EXPECT_EQ(leido.tipo(), c.tipoSale);
        EXPECT_EQ(s(leido.texto()), s(c.textoSale));
        // The server holds the same, seen from outside the library.
        const QString enServidor =
            bases.valor(bases.host(),
                        QStringLiteral("SELECT %1 FROM tipos WHERE Id=%2").arg(QString::fromLatin1(c.columna)).arg(id));
        EXPECT_EQ(s(enServidor), s(c.tipoSale == Valor::Tipo::Nulo ? QStringLiteral("<NULL>") : c.textoSale));
        // Cuenta is NOT NULL DEFAULT 7 and is never assigned, so reading 7 shows that Update sent
        // nothing for that column.
        EXPECT_EQ(rs->Campo(QStringLiteral("Cuenta")).aEntero(), 7) << "unassigned columns take their default";
    }
}

// The value holds a quote, a statement end, a comment, a backslash-escaped quote and a double
// quote. Execute reports exactly one row added, and the equality lookup finds the identical text,
// so bound values are sent as data.
TEST_F(BasesDDTest, ValuesBoundToStatementsNeverChangeTheStatement) {
    const QString malicioso = QStringLiteral("x'); DROP TABLE clientes; -- \\' \"");
    EXPECT_EQ(cnn->Execute(QStringLiteral("INSERT INTO clientes (Clave, Nombre) VALUES (?, ?)"),
                           {Valor(QStringLiteral("C1")), Valor(malicioso)}),
              1);
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes where Nombre=?"), QStringLiteral("Clave, Nombre"),
                               QList<Valor>{Valor(malicioso)}));
    EXPECT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(s(rs->Campo(QStringLiteral("Nombre")).texto()), s(malicioso));
}

TEST_F(BasesDDTest, ZeroDateReadsAsADateThatIsNotValid) {
    // An empty sql_mode in the same batch lets the server accept the zero date that strict modes
    // refuse.
    bases.ejecuta(bases.host(),
                  QStringLiteral("SET SESSION sql_mode=''; "
                                 "INSERT INTO clientes (Clave, FechaRegistro) VALUES ('Z', '0000-00-00')"));
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes where Clave='Z'")));
    const Valor fecha = rs->Campo(QStringLiteral("FechaRegistro"));
    EXPECT_EQ(fecha.tipo(), Valor::Tipo::Fecha);
    // The value keeps the Fecha kind and its "0000-00-00" text, but converts to an invalid QDate
    // and a null QVariant.
    EXPECT_FALSE(fecha.aFecha().isValid());
    EXPECT_EQ(s(fecha.texto()), "0000-00-00");
    EXPECT_TRUE(fecha.aVariant().isNull()) << "written back it becomes NULL, not a date the server may refuse";
}

TEST_F(BasesDDTest, EmptyResultStillTakesANewRowWithDefaultsAndNulls) {
    // AbrirTabla answers false when no row matches, but rs is still filled, so a new row can be
    // added to an empty result.
    EXPECT_FALSE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes where Clave='nadie'")));
    ASSERT_TRUE(rs);
    EXPECT_TRUE(rs->Eof());
    EXPECT_EQ(rs->RecordCount(), 0);

    rs->AddNew();
    // Column names match regardless of case: "clave" reaches Clave, and the two spellings of
    // Nombre both reach the same column.
    rs->Asigna(QStringLiteral("clave"), Valor(QStringLiteral("1001")));
    rs->Asigna(QStringLiteral("NOMBRE"), Valor(QStringLiteral("PRIMERO")));
    rs->Asigna(QStringLiteral("Nombre"), Valor(QStringLiteral("SEGUNDO"))); // the second value wins
    rs->Asigna(QStringLiteral("FechaRegistro"), Valor(QString()));          // empty text into a DATE
    rs->Asigna(QStringLiteral("Puntos"), Valor(QString()));                 // and into a DECIMAL
    rs->Update();

    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Clave, Nombre, Telefono1, FechaRegistro, Puntos, "
                                                       "ClaveAdicional FROM clientes")),
              (QList<QStringList>{{"1001", "SEGUNDO", "", "<NULL>", "<NULL>", "<NULL>"}}));

    // Once Update has run, the recordset is no longer adding, so Asigna throws. After a new
    // AddNew, an unknown column throws an Error that names both the column and the table.
    EXPECT_THROW(rs->Asigna(QStringLiteral("Apodo"), Valor(QStringLiteral("x"))), Error) << "outside AddNew";
    rs->AddNew();
    try {
        rs->Asigna(QStringLiteral("Apodo"), Valor(QStringLiteral("x")));
        FAIL() << "an unknown column was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("Apodo"))) << s(e.mensaje());
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("clientes"))) << s(e.mensaje());
    }
}

TEST_F(BasesDDTest, RowsAreWalkedWithFieldsMatchedWithoutRegardToCase) {
    bases.ejecuta(bases.host(), QStringLiteral("INSERT INTO clientes (Clave, Nombre, Puntos) VALUES "
                                               "('1', 'UNO', 10.25), ('2', 'DOS', NULL), ('3', 'TRES', 0)"));
    // Only Clave and Puntos are selected, and the names used below differ in case from them on
    // purpose.
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes order by Clave"), QStringLiteral("Clave, Puntos")));
    EXPECT_EQ(rs->RecordCount(), 3);
    QStringList vistos;
    while (!rs->Eof()) {
        vistos << rs->Campo(QStringLiteral("CLAVE")).texto() + u'=' +
                      bdd.NoNull(rs->Campo(QStringLiteral("puntos"))).texto();
        rs->MoveNext();
    }
    // The NULL Puntos reads as empty text after NoNull. The DECIMAL scale shows as "0.00" for
    // zero.
    EXPECT_EQ(vistos, (QStringList{"1=10.25", "2=", "3=0.00"}));
    // Once past the last row, both moving on and reading a field throw.
    EXPECT_THROW(rs->MoveNext(), Error);
    EXPECT_THROW(rs->Campo(QStringLiteral("Clave")), Error) << "no current row";

    // Here only Clave is selected, so Nombre exists in the table but not in this recordset.
    bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes"), QStringLiteral("Clave"));
    try {
        rs->Campo(QStringLiteral("Nombre"));
        FAIL() << "a column outside the query was read";
    } catch (const Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("Nombre"))) << s(e.mensaje());
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("clientes"))) << s(e.mensaje());
    }
}

// NoNull changes only NULL, into empty Texto. Any other value, a decimal included, keeps its kind
// and content.
TEST_F(BasesDDTest, NoNullTurnsOnlyNullIntoEmptyText) {
    EXPECT_EQ(bdd.NoNull(Valor()).tipo(), Valor::Tipo::Texto);
    EXPECT_EQ(bdd.NoNull(Valor()).texto(), QString());
    EXPECT_EQ(bdd.NoNull(Valor(QDate(2026, 1, 2))), Valor(QDate(2026, 1, 2)));
    EXPECT_EQ(bdd.NoNull(Valor::decimal(QStringLiteral("0.10"))).tipo(), Valor::Tipo::Decimal);
}

// t names the settings table. A missing key reads as empty text.
TEST_F(BasesDDTest, SettingsAreCreatedOnceUpdatedAndReadBack) {
    const QString t = QStringLiteral("configura");
    EXPECT_EQ(bdd.LeeDato(QStringLiteral("UCL_Quirolan"), *cnn, t).texto(), QString()) << "missing key";

    // IniciaDato creates the key with the default value "0", type "N" and a description; GrabaDato
    // then overwrites only the value.
    bdd.IniciaDato(QStringLiteral("UCL_Quirolan"), QStringLiteral("0"), QStringLiteral("N"),
                   QStringLiteral("Último cliente leído"), *cnn, t);
    bdd.GrabaDato(QStringLiteral("UCL_Quirolan"), Valor(qint64(345)), *cnn, t);
    // Every start calls it again: an existing value is never touched.
    bdd.IniciaDato(QStringLiteral("UCL_Quirolan"), QStringLiteral("0"), QStringLiteral("N"), QStringLiteral("otra"),
                   *cnn, t);
    // The second IniciaDato changed nothing: the row keeps 345 and its first description.
    EXPECT_EQ(bdd.LeeDato(QStringLiteral("UCL_Quirolan"), *cnn, t).texto(), QStringLiteral("345"));
    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Dato, Valor, Tipo, Descripcion FROM configura")),
              (QList<QStringList>{{"UCL_Quirolan", "345", "N", "Último cliente leído"}}));

    // A date marker is stored as yyyy-mm-dd and reads back as the same date.
    bdd.GrabaDato(QStringLiteral("UFS_Quirolan"), Valor(QDate(2026, 12, 1)), *cnn, t);
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT Valor FROM configura WHERE Dato='UFS_Quirolan'")),
              QStringLiteral("2026-12-01"));
    const QString leido = bdd.LeeDato(QStringLiteral("UFS_Quirolan"), *cnn, t).texto();
    EXPECT_EQ(Fechas::aFecha(leido, QStringLiteral("UFS_Quirolan")), QDate(2026, 12, 1));

    // Keys and values are data, never SQL.
    bdd.GrabaDato(QStringLiteral("clave'rara"), Valor(QStringLiteral("va\\lor'")), *cnn, t);
    EXPECT_EQ(bdd.LeeDato(QStringLiteral("clave'rara"), *cnn, t).texto(), QStringLiteral("va\\lor'"));

    // Table names holding a statement end, a space or backticks, and the empty name, are all
    // refused with an Error. The clientes count that follows shows that no DROP reached the server
    // and the table is still there.
    for (const QString& mala : {QStringLiteral("configura; DROP TABLE clientes"), QStringLiteral("config ura"),
                                QStringLiteral("`configura`"), QString()}) {
        SCOPED_TRACE(s(mala));
        EXPECT_THROW(bdd.LeeDato(QStringLiteral("x"), *cnn, mala), Error);
        EXPECT_THROW(bdd.GrabaDato(QStringLiteral("x"), Valor(1), *cnn, mala), Error);
        EXPECT_THROW(bdd.LastRec(*cnn, mala), Error);
    }
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT COUNT(*) FROM clientes")), QStringLiteral("0"));
}

TEST_F(BasesDDTest, LastIdIsThisConnectionsRowWhileAnotherOneWrites) {
    // LastId throws when this connection has added no row to the table yet.
    EXPECT_THROW(bdd.LastId(*cnn, QStringLiteral("edoctapuntos"), QStringLiteral("Id")), Error) << "nothing added yet";

    BasesDD otra;
    bases.configura(otra, bases.host());
    std::unique_ptr<Conexion> cnn2;
    ASSERT_TRUE(otra.AbrirBdD(cnn2, bases.host()));

    bdd.AbrirTabla(rs, *cnn, QStringLiteral("edoctapuntos where 1=0"));
    rs->AddNew();
    rs->Asigna(QStringLiteral("Clave"), Valor(QStringLiteral("A")));
    rs->Asigna(QStringLiteral("Fecha"), Valor(QDate(2026, 12, 12)));
    rs->Update();
    // The point of sale keeps writing meanwhile.
    cnn2->Execute(QStringLiteral("INSERT INTO edoctapuntos (Clave, Fecha) VALUES ('B', '2026-12-12')"));
    cnn->Execute(QStringLiteral("UPDATE edoctapuntos SET Usuario='PLUGIN' WHERE Clave='A'"));

    const qint64 id = bdd.LastId(*cnn, QStringLiteral("edoctapuntos"), QStringLiteral("Id"));
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT Clave FROM edoctapuntos WHERE Id=%1").arg(id)),
              QStringLiteral("A"));
    // So LastId is not the table's MAX(Id). The other connection gets id + 1 because its row came
    // right after ours.
    EXPECT_NE(QString::number(id), bases.valor(bases.host(), QStringLiteral("SELECT MAX(Id) FROM edoctapuntos")));
    EXPECT_EQ(otra.LastId(*cnn2, QStringLiteral("edoctapuntos"), QStringLiteral("Id")), id + 1);
    otra.CierraBdD(cnn2);
}

// The last row added to the table named: the last of a multi-row insert, and still that table's
// after rows went to another table.
TEST_F(BasesDDTest, LastIdIsTheLastRowAddedToTheTableNamed) {
    // Three rows in one insertaFilas call: LastId must give C's id, the last row of the batch,
    // even though the cupones insert came later.
    cnn->insertaFilas(QStringLiteral("edoctapuntos"), {QStringLiteral("Clave"), QStringLiteral("Fecha")},
                      {{Valor("A"), Valor(QDate(2026, 12, 1))},
                       {Valor("B"), Valor(QDate(2026, 12, 2))},
                       {Valor("C"), Valor(QDate(2026, 12, 3))}});
    cnn->insertaFilas(QStringLiteral("cupones"), {QStringLiteral("Codigo")}, {{Valor("X")}});

    const qint64 id = bdd.LastId(*cnn, QStringLiteral("edoctapuntos"), QStringLiteral("Id"));
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT Clave FROM edoctapuntos WHERE Id=%1").arg(id)), "C");
    const qint64 cupon = bdd.LastId(*cnn, QStringLiteral("cupones"), QStringLiteral("Id"));
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT Codigo FROM cupones WHERE Id=%1").arg(cupon)), "X");
    // No ticket was added on this connection, so asking for the last one throws.
    EXPECT_THROW(bdd.LastId(*cnn, QStringLiteral("tickets"), QStringLiteral("Venta")), Error) << "none added there";
}

TEST_F(BasesDDTest, CountsAndSums) {
    EXPECT_EQ(bdd.LastRec(*cnn, QStringLiteral("edoctapuntos")), 0);
    // A sum over no rows gives 0.0 rather than NULL or an error.
    EXPECT_EQ(bdd.Sum(*cnn, QStringLiteral("edoctapuntos where Clave='A'"), QStringLiteral("Entrada")), 0.0)
        << "no row qualifies";
    bases.ejecuta(bases.host(), QStringLiteral("INSERT INTO edoctapuntos (Clave, Fecha, Entrada) VALUES "
                                               "('A', '2026-01-01', 0.1), ('A', '2026-01-02', 0.2), "
                                               "('B', '2026-01-03', 5)"));
    EXPECT_EQ(bdd.LastRec(*cnn, QStringLiteral("edoctapuntos")), 3);
    // DOUBLE_EQ is used because 0.1 + 0.2 taken as doubles is 0.30000000000000004, not exactly
    // 0.3.
    EXPECT_DOUBLE_EQ(bdd.Sum(*cnn, QStringLiteral("edoctapuntos where Clave='A'"), QStringLiteral("Entrada")), 0.3);
    // A field text that tries to close the aggregate and add a FROM is refused.
    EXPECT_THROW(bdd.Sum(*cnn, QStringLiteral("edoctapuntos"), QStringLiteral("Entrada) FROM x; --")), Error);
}

// Closing empty pointers, or closing the same connection twice, throws nothing and leaves cnn
// empty.
TEST_F(BasesDDTest, ClosingWhatWasNeverOpenedIsHarmless) {
    std::unique_ptr<Conexion> nunca;
    std::unique_ptr<Recordset> ninguno;
    BasesDD otra;
    otra.CierraTabla(ninguno);
    otra.CierraBdD(nunca);
    bdd.CierraTabla(rs);
    bdd.CierraBdD(cnn);
    bdd.CierraBdD(cnn);
    EXPECT_FALSE(cnn);
}

// The error names the database, the server address, the statement with its placeholders, and the
// server's reason, but never a bound value.
TEST_F(BasesDDTest, AFailingStatementNamesTheDatabaseAndStatementButNotTheValues) {
    try {
        cnn->Execute(QStringLiteral("INSERT INTO no_existe (Nombre) VALUES (?)"),
                     {Valor(QStringLiteral("valor-oculto"))});
        FAIL() << "the statement succeeded";
    } catch (const Error& e) {
        const QString m = e.mensaje();
        EXPECT_TRUE(m.contains(bases.host())) << s(m);
        EXPECT_TRUE(m.contains(QStringLiteral("127.0.0.1"))) << s(m);
        EXPECT_TRUE(m.contains(QStringLiteral("INSERT INTO no_existe (Nombre) VALUES (?)"))) << s(m);
        EXPECT_TRUE(m.contains(QStringLiteral("no_existe' doesn't exist"))) << s(m);
        EXPECT_FALSE(m.contains(QStringLiteral("valor-oculto"))) << s(m);
    }
}

// A second BasesDD on the platform database shows that the failure counter is kept per database.
TEST_F(BasesDDTest, TheNthStatementToADatabaseCanBeMadeToFail) {
    BasesDD plataforma;
    bases.configura(plataforma, bases.plataforma());
    std::unique_ptr<Conexion> remota;
    ASSERT_TRUE(plataforma.AbrirBdD(remota, bases.plataforma()));

    const qint64 antes = Conexion::sentenciasEnviadas(bases.host());
    // Arms the failure for the second statement sent to the host database from now on. The
    // platform DELETE below does not count, so the "dos" insert is the one that fails.
    Conexion::fallaEnSentencia(bases.host(), 2);
    const QString inserta = QStringLiteral("INSERT INTO configura (Dato, Valor) VALUES (?, 'x')");
    cnn->Execute(inserta, {Valor(QStringLiteral("uno"))});
    remota->Execute(QStringLiteral("DELETE FROM promociones")); // another database does not count
    try {
        cnn->Execute(inserta, {Valor(QStringLiteral("dos"))});
        FAIL() << "the second statement was not made to fail";
    } catch (const Error& e) {
        EXPECT_TRUE(e.mensaje().contains(bases.host())) << s(e.mensaje());
        EXPECT_TRUE(e.mensaje().contains(inserta)) << s(e.mensaje());
    }
    // The failure fires only once, so the third insert succeeds.
    cnn->Execute(inserta, {Valor(QStringLiteral("tres"))}); // only once

    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Dato FROM configura ORDER BY Dato")),
              (QList<QStringList>{{"tres"}, {"uno"}}))
        << "the failed statement never reached the server";
    // The failed statement is not counted as sent. The host count rises by 2 ("uno" and "tres"),
    // and each connection counts only its own statements.
    EXPECT_EQ(Conexion::sentenciasEnviadas(bases.host()) - antes, 2);
    EXPECT_EQ(cnn->sentencias(), 2);
    EXPECT_EQ(remota->sentencias(), 1);

    // A recordset's insert is one of those statements too.
    bdd.AbrirTabla(rs, *cnn, QStringLiteral("configura where 1=0"));
    rs->AddNew();
    rs->Asigna(QStringLiteral("Dato"), Valor(QStringLiteral("cuatro")));
    Conexion::fallaEnSentencia(bases.host(), 1);
    EXPECT_THROW(rs->Update(), Error);
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT COUNT(*) FROM configura WHERE Dato='cuatro'")),
              QStringLiteral("0"));
}

// Each AjustaSaldoPuntos call applies one movement's Entrada minus Salida to that client's
// balance. Movement 1 takes client 7 from NULL to 10.50, movement 2 takes it to 10.50 - 3 = 7.50,
// and client 8 is never touched.
TEST_F(BasesDDTest, MovementsAdjustTheBalanceOnceEach) {
    bases.ejecuta(
        bases.host(),
        QStringLiteral("INSERT INTO clientes (Clave, Puntos) VALUES ('7', NULL), ('8', 100);"
                       "INSERT INTO edoctapuntos (Id, Clave, Fecha, Entrada, Salida) VALUES "
                       "(1, '7', '2026-12-01', 10.5, 0), (2, '7', '2026-12-02', 0, 3), (3, '8', '2026-12-02', 1, 0)"));
    auto mov = CreaObjeto<Movimientos>(QStringLiteral("vxmc5.Movimientos"));
    mov->AjustaSaldoPuntos(1, *cnn);
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT Puntos FROM clientes WHERE Clave='7'")),
              QStringLiteral("10.50"))
        << "a NULL balance counts as 0";
    mov->AjustaSaldoPuntos(2, *cnn);
    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Clave, Puntos FROM clientes ORDER BY Clave")),
              (QList<QStringList>{{"7", "7.50"}, {"8", "100.00"}}));
}

// The batch form credits exactly the rows named: a run of ids, ids with another's row between
// them, and ids out of order or repeated.
TEST_F(BasesDDTest, MovementsOfABatchAdjustOnlyTheRowsNamed) {
    // Worked cases: {1,2,3} gives client 7 10.5 - 3 = 7.50 and client 8 100 + 1 = 101.00. {1,3,4}
    // gives client 8 100 + 1 + 2 = 103.00. {4,1,1} counts id 1 once. {2} alone gives 0 - 3 = -3.00
    // from a NULL balance.
    struct Caso {
        const char* nombre;
        QList<qint64> ids;
        QString saldo7, saldo8;
    };
    const QList<Caso> casos = {
        {"a run of ids", {1, 2, 3}, "7.50", "101.00"},
        {"another's row between", {1, 3, 4}, "10.50", "103.00"},
        {"out of order, repeated", {4, 1, 1}, "10.50", "102.00"},
        {"one id", {2}, "-3.00", "100.00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Both tables are rebuilt for each case, so balances never carry over from an earlier
        // case.
        bases.ejecuta(bases.host(),
                      QStringLiteral("DELETE FROM clientes; DELETE FROM edoctapuntos;"
                                     "INSERT INTO clientes (Clave, Puntos) VALUES ('7', NULL), ('8', 100);"
                                     "INSERT INTO edoctapuntos (Id, Clave, Fecha, Entrada, Salida) VALUES "
                                     "(1, '7', '2026-12-01', 10.5, 0), (2, '7', '2026-12-02', 0, 3), "
                                     "(3, '8', '2026-12-02', 1, 0), (4, '8', '2026-12-03', 2, 0)"));
        auto mov = CreaObjeto<Movimientos>(QStringLiteral("vxmc5.Movimientos"));
        mov->AjustaSaldosPuntos(c.ids, *cnn);
        EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT Clave, Puntos FROM clientes ORDER BY Clave")),
                  (QList<QStringList>{{"7", c.saldo7}, {"8", c.saldo8}}));
    }
}

// ---- Opening ----

class AperturaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
};

// Each case changes one piece of otherwise good data. AbrirBdD must answer false, leave cnn empty,
// and put a reason in ultimoError that names the address, the user lq, the database and the port,
// but not the password.
TEST_F(AperturaTest, ARefusedOpeningAnswersFalseWithAReasonButNoPassword) {
    struct Caso {
        const char* nombre;
        QString puerto;
        QString password;
        QString base; // empty: the test's host database
    };
    const QString buena = ServidorDePrueba::password();
    const QString mala = QStringLiteral("NoEsLaClave-x9");
    const QString puerto = QString::number(ServidorDePrueba::puerto());
    // "33o6" holds a letter o in place of a zero. The database name mixes a backtick with
    // statement text.
    const QList<Caso> casos = {
        {"closed port", QStringLiteral("1"), buena, {}},
        {"wrong password", puerto, mala, {}},
        {"port not a number", QStringLiteral("33o6"), buena, {}},
        // The database is chosen after the link is up: a name the server does not have still
        // refuses the opening, whatever characters it holds.
        {"database that does not exist", puerto, buena, QStringLiteral("lq_no_existe`; DROP")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // An empty base in a case means the fixture's own host database.
        const QString base = c.base.isEmpty() ? bases.host() : c.base;
        BasesDD bdd;
        bases.configura(bdd, bases.host());
        bdd.cPuerto = c.puerto;
        bdd.cPassword = c.password;
        std::unique_ptr<Conexion> cnn;
        EXPECT_FALSE(bdd.AbrirBdD(cnn, base));
        EXPECT_FALSE(cnn);
        const QString motivo = bdd.ultimoError();
        EXPECT_TRUE(motivo.contains(QStringLiteral("127.0.0.1"))) << s(motivo);
        EXPECT_TRUE(motivo.contains(QStringLiteral("lq"))) << s(motivo);
        EXPECT_TRUE(motivo.contains(base)) << s(motivo);
        EXPECT_TRUE(motivo.contains(c.puerto)) << s(motivo);
        // The good password must stay out of the reason too, in the cases where it was not the
        // cause.
        EXPECT_FALSE(motivo.contains(c.password)) << s(motivo);
    }
    // The same object opens once its data are right, and the reason is cleared.
    BasesDD bdd;
    bases.configura(bdd, bases.host());
    std::unique_ptr<Conexion> cnn;
    bdd.cPuerto = QStringLiteral("1");
    EXPECT_FALSE(bdd.AbrirBdD(cnn, bases.host()));
    // configura restores the right port on the same object. The next opening succeeds and clears
    // the earlier reason.
    bases.configura(bdd, bases.host());
    EXPECT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << s(bdd.ultimoError());
    EXPECT_TRUE(bdd.ultimoError().isEmpty());
}

// Each ProgID is created from any spelling, and progId() always gives back the canonical one. Two
// creations of the same ID give different objects, and an unknown ID throws an Error that names
// it.
TEST(Objetos, EveryProgIdIsCreatedWithoutRegardToCase) {
    const QStringList ids = {"vxmc5.libVXRT",     "vxmc5.BasesDD",   "vxmc5.DeAyudaMC",
                             "vxmc5.deArchivos",  "vxmc5.DeEquipo",  "vxmc5.DeMonedas",
                             "vxmc5.DelRegistro", "vxmc5.Utilerias", "vxmc5.Movimientos"};
    for (const QString& id : ids) {
        SCOPED_TRACE(s(id));
        EXPECT_EQ(CreateObject(id)->progId(), id);
        EXPECT_EQ(CreateObject(id.toUpper())->progId(), id);
    }
    EXPECT_NE(CreateObject(QStringLiteral("vxmc5.BasesDD")), CreateObject(QStringLiteral("vxmc5.BasesDD")));
    try {
        CreateObject(QStringLiteral("vxmc5.NoExiste"));
        FAIL() << "an unknown ProgID was created";
    } catch (const Error& e) {
        EXPECT_TRUE(e.mensaje().contains(QStringLiteral("vxmc5.NoExiste"))) << s(e.mensaje());
    }
}

} // namespace

namespace {
// Both recordsets outlive their connection. Closing them after CierraBdD must neither crash nor
// throw, and the test passes just by getting through. The integer 1 is bound against the text
// column Clave.
TEST_F(BasesDDTest, ARecordsetReleasedAfterItsConnectionIsHarmless) {
    bases.ejecuta(bases.host(), QStringLiteral("INSERT INTO clientes (Clave) VALUES ('1'), ('2')"));
    std::unique_ptr<Recordset> huerfano;
    ASSERT_TRUE(bdd.AbrirTabla(huerfano, *cnn, QStringLiteral("clientes where Clave=?"), {}, QList<Valor>{Valor(1)}));
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("clientes")));
    bdd.CierraBdD(cnn);
    bdd.CierraTabla(huerfano);
    bdd.CierraTabla(rs);
}
} // namespace

namespace {
// Texts pasted into SQL by the jobs are escaped with backslashes: our sessions must honour them
// even on a server whose sql_mode has NO_BACKSLASH_ESCAPES.
TEST_F(BasesDDTest, EscapedLiteralsReadBackUnchangedOnOurSessions) {
    // The texts hold a quote, a trailing backslash, an injection attempt, a newline and non-Latin
    // characters. The server echoes each escaped literal back, so getting the same text shows the
    // session reads backslashes as escapes.
    for (const QString& texto : {QStringLiteral("O'Brien"), QStringLiteral("a\\b\\"), QStringLiteral("x\\' OR '1'='1"),
                                 QStringLiteral("dos\nlíneas \"🍕\"")}) {
        SCOPED_TRACE(s(texto));
        hostlib::Resultado q = cnn->consulta(QStringLiteral("SELECT '") + escapaLiteral(texto) + u'\'');
        ASSERT_TRUE(q.next());
        EXPECT_EQ(s(q.value(0).toString()), s(texto));
    }
}
} // namespace
