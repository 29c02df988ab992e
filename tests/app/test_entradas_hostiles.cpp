// What a hostile or careless source can put in front of the unattended program: texts that try to
// break a statement, texts no column can hold, NULLs, keys and markers that are not numbers or
// dates, damaged settings files. Each case runs the real executable and says what must come out:
// the exit status, what a log line must name, and the only tables the run may change; every other
// table of both databases must be exactly as it was.
#include "ProgramaDePrueba.h"

#include <FotoDeBases.h>

#include <Utilerias.h>

#include <QLocale>

#include <functional>

namespace {

// Builds a single-quoted SQL literal from the text by passing it through hostlib::escapaLiteral,
// so each seeding statement carries the hostile text as one value.
QString lit(const QString& texto) {
    return u'\'' + hostlib::escapaLiteral(texto) + u'\'';
}

// The first n characters as the database counts them (code points).
QString primeros(const QString& texto, int n) {
    // Converting to UCS-4 makes each code point one element, so a character outside the BMP is
    // never split: "😀" is two QChars but one element here, and primeros("😀😀", 1) gives one whole
    // emoji.
    const QList<uint> puntos = texto.toUcs4();
    // The qMin keeps the count within the text, so an n larger than the text returns it all.
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(puntos.constData()), qMin<qsizetype>(n, puntos.size()));
}

// Upper-cases with the Spanish (Mexico) locale first and cuts afterwards, so the limit counts the
// upper-cased code points, not those of the original text.
QString mayus(const QString& texto, int n) {
    return primeros(QLocale(QLocale::Spanish, QLocale::Mexico).toUpper(texto), n);
}

// One parameter of the suite: what to seed, how to touch the settings files, which switches to
// run, and everything the run must leave behind.
struct Caso {
    const char* nombre;
    QString host;       // statements on the host database before the run
    QString plataforma; // and on the platform's
    // Optional; when set, it runs after seeding and before the snapshot, so whatever it changes is
    // not counted against the run.
    std::function<void(CarpetaDePrograma&)> archivos;
    QStringList interruptores;
    // The exit status the run must end with.
    int estado;
    QStringList enLaBitacora;                  // one log line holds all of these
    QStringList cambian;                       // the only tables the run may change
    QList<QPair<QString, QString>> resultados; // "h:" or "p:" query -> its rows, '|' and '\n' joined
};
// gtest calls this when a case fails; printing only the name keeps the ten-thousand-character
// texts out of the failure messages.
void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nombre;
}

// The tables the three routine jobs may change together: four on the host and log_saldos on the
// platform.
const QStringList kTodoCambia = {"host.clientes", "host.edoctapuntos", "host.configura", "host.cupones",
                                 "plataforma.log_saldos"};

// The same text in every text column that the three routine jobs read, on both sides. Columns too
// narrow for it are widened first: the question is what the jobs do with the text, not whether a
// column of the test's schema holds it.
Caso textoEnTodasPartes(const char* nombre, const QString& t) {
    // Escaped once; .arg then puts the same literal in every %1 position in a single pass, so a
    // "%1" inside the text is not replaced again.
    const QString L = lit(t);
    Caso c;
    c.nombre = nombre;
    // On the platform: widen the columns, then add customer 20 with the text in every field, a
    // bonus row (Adicional 1) for customer 15, and promotion 7.
    c.plataforma =
        QStringLiteral("alter table clientes modify Nombre text, modify Apellidos text, modify Tarjeta text, modify "
                       "tel_casa text, modify sms_cel text, modify Calle text, modify numero_ext text, modify "
                       "numero_int text, modify Colonia text, modify Localidad text, modify Estado text, modify CP "
                       "text;"
                       "alter table log_saldos modify operacion text not null default '', modify razon text not null "
                       "default '', modify "
                       "Usuario text not null default '', modify Promocion text not null default '';"
                       "alter table promociones modify codigo text, modify nombre text, modify puntos text, modify "
                       "tipo text;"
                       "insert into clientes (id_cliente, Nombre, Apellidos, Tarjeta, tel_casa, sms_cel, Calle, "
                       "numero_ext, numero_int, Colonia, Localidad, Estado, CP, fecha_registro) values "
                       "(20, %1, %1, %1, %1, %1, %1, %1, %1, %1, %1, %1, %1, '2026-01-02');"
                       "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional) values "
                       "(15, %1, 10, '2026-12-10 09:00:00', %1, 1);"
                       "insert into promociones (id_promocion, codigo, nombre, puntos, descuento, tipo) values "
                       "(7, %1, %1, %1, 0.1, %1)")
            .arg(L);
    // On the host: widen the columns, then add an adjustment for customer 15 (Entrada 3), coupon
    // 5, and two tickets. Ticket 1001 has the text as its user and no coupon. Ticket 1002 uses
    // coupon 5, whose code is the text.
    c.host =
        QStringLiteral(
            "alter table edoctapuntos modify Concepto text not null default '', modify Usuario text not null default "
            "'';"
            "alter table tickets modify Usuario text not null default '';"
            "alter table cupones modify Codigo text not null default '', modify Descripcion text not null default '';"
            "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, Usuario, "
            "Ticket) values ('15', %1, '2026-12-10', '11:00:00', 3, 0, %1, 0);"
            "insert into cupones (Id, IdRemoto, Codigo, Descripcion) values (5, 5, %1, %1);"
            "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, PuntosUsados, "
            "CpnId) values (1001, '2026-12-10', '12:00:00', '15', 100, %1, 10, 0, 0),"
            "(1002, '2026-12-11', '12:00:00', '15', 100, 'CAJERO', 10, 0, 5)")
            .arg(L);
    c.interruptores = {QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")};
    c.estado = 0;
    c.cambian = kTodoCambia;
    // The host row expected for customer 20. Nombre is first name, space and last name,
    // upper-cased and cut to 120. ClaveAdicional comes from Tarjeta, cut to 20 and not
    // upper-cased. Each other field is upper-cased and cut to the length listed. The registration
    // date passes through unchanged.
    const QStringList cliente = {mayus(t + u' ' + t, 120),
                                 primeros(t, 20),
                                 mayus(t, 25),
                                 mayus(t, 25),
                                 mayus(t, 100),
                                 mayus(t, 40),
                                 mayus(t, 40),
                                 mayus(t, 100),
                                 mayus(t, 30),
                                 mayus(t, 30),
                                 mayus(t, 10),
                                 QStringLiteral("2026-01-02")};
    // Each platform row must arrive exactly once. The limit of 20000 for the coupon lies above
    // every text of the suite, so the expected code and description are the whole text,
    // upper-cased.
    c.resultados = {
        {"h:select Nombre, ClaveAdicional, Telefono1, Telefono2, Calle, NumExterior, NumInterior, Colonia, "
         "Localidad, Estado, CP, FechaRegistro from clientes where Clave='20'",
         cliente.join(u'|')},
        // The bonus: its operation is not "abono", so it is a debit; its reason cut to 70.
        {"h:select Concepto, Entrada, Salida from edoctapuntos where Usuario='PLUGIN'",
         primeros(t, 70) + QStringLiteral("|0.00|10.00")},
        {"h:select Puntos from clientes where Clave='15'", "90.00"},
        // Up once each: the adjustment, the two tickets; the bonus never comes back up.
        {"p:select razon, Usuario from log_saldos where Adicional=0 and Ticket=''", t + u'|' + t},
        {"p:select Usuario, Promocion from log_saldos where Ticket='1001'", t + u'|'},
        {"p:select Promocion, razon from log_saldos where Ticket='1002'",
         t + QStringLiteral("|TICKET 1002 POR $100.00 PROMOCION ") + t},
        {"h:select IdRemoto, Codigo, Descripcion, Tipo from cupones", QStringLiteral("7|%1|%1|D").arg(mayus(t, 20000))},
    };
    return c;
}

// Rewrites the program's settings file with what cambia returns for its whole content. An ASSERT
// failure returns early. If the file cannot be opened for reading, it is left as it was.
void conLineas(CarpetaDePrograma& p, const std::function<QByteArray(QByteArray)>& cambia) {
    QFile f(p.ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray nuevo = cambia(f.readAll());
    f.close();
    // Reopening with Truncate drops the old content, so a shorter result leaves no tail behind.
    // The QFile destructor closes the file after the write.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(nuevo);
}

// Drops a section and its keys.
QByteArray sinSeccion(const QByteArray& ini, const QString& seccion) {
    // The dentro flag changes only at header lines. The matching header and every line up to the
    // next header are dropped. Example: "[A]\nx=1\n[B]\ny=2" with "B" gives "[A]\nx=1\n".
    QByteArray salida;
    bool dentro = false;
    for (const QByteArray& linea : ini.split('\n')) {
        // A header must start at column 0. The trimmed comparison still matches a header that ends
        // in spaces or "\r".
        if (linea.startsWith('['))
            dentro = QString::fromUtf8(linea).trimmed() == u'[' + seccion + u']';
        // Each kept line gets a '\n' back. Because split leaves an empty piece after a final
        // newline, the output ends with one extra empty line.
        if (!dentro)
            salida += linea + '\n';
    }
    return salida;
}

// One platform customer, enough for the /c job to have work to do in the settings-file cases.
const char* kUnCliente = "insert into clientes (id_cliente, Nombre, Apellidos) values (20, 'Ana', 'Ruiz')";
// Expected result of importing kUnCliente: first and last name joined with a space and
// upper-cased.
const QPair<QString, QString> kImportado = {"h:select Nombre from clientes where Clave='20'", "ANA RUIZ"};

// Members are built in declaration order, so each test gets fresh databases before a program
// folder built on them.
class EntradasHostiles : public ::testing::TestWithParam<Caso> {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};
};

TEST_P(EntradasHostiles, DaElResultadoOUnErrorClaroYNoTocaNadaMas) {
    const Caso& caso = GetParam();
    // Seeding comes first, then the case's file changes. The hook may itself run the program, as
    // ValorCifradoAlterado does.
    siembra(bases, caso.host, caso.plataforma);
    if (caso.archivos)
        caso.archivos(programa);
    // Drops the log file left by seeding or by the hook's run before the snapshot and the measured
    // run.
    QFile::remove(programa.rutaLog());
    // Every difference found after the run is measured against this state.
    const FotoDeBases antes(bases);

    const Corrida c = programa.corre(caso.interruptores);

    // On failure, the whole log is printed next to the status.
    EXPECT_EQ(c.codigo, caso.estado) << c.log.toStdString();
    // All fragments must sit on one and the same line. With {"UCL_Quirolan", "abc"}, a line naming
    // only the key plus another naming only the value does not pass.
    if (!caso.enLaBitacora.isEmpty()) {
        bool hallada = false;
        for (const QString& linea : c.log.split(u'\n')) {
            bool todas = true;
            for (const QString& texto : caso.enLaBitacora)
                todas = todas && linea.contains(texto);
            hallada = hallada || todas;
        }
        EXPECT_TRUE(hallada) << "no log line holds " << caso.enLaBitacora.join(" + ").toStdString() << "\n"
                             << c.log.left(4000).toStdString();
    }
    // Each query's rows come back joined with '|' and '\n', and are compared as one string.
    for (const auto& [q, esperado] : caso.resultados)
        EXPECT_EQ(bases.consulta(q), esperado) << q.toStdString();

    // A changed table passes only if the case lists it. An empty list, as in the cases that end
    // with status 1, means no table of either database may change.
    const auto cambios = FotoDeBases::diferencias(antes, FotoDeBases(bases));
    for (auto i = cambios.begin(); i != cambios.end(); ++i)
        EXPECT_TRUE(caso.cambian.contains(i.key())) << i.key().toStdString() << " changed:\n"
                                                    << i.value().join(u'\n').left(2000).toStdString();
    // Neither the log nor the error output may contain the test server's password, whatever the
    // case.
    for (const QString& password : {ServidorDePrueba::password()})
        EXPECT_FALSE(c.log.contains(password) || c.errores.contains(password)) << "a password leaked";
}

// Characters that take four bytes in UTF-8, mixed with an accented letter and spaces.
const QString kEmoji = QStringLiteral("🌮😀 José 🇲🇽");

// The test names are the cases' names, so each name must be a valid gtest identifier.
INSTANTIATE_TEST_SUITE_P(
    Textos, EntradasHostiles,
    ::testing::Values(textoEnTodasPartes("Apostrofo", QStringLiteral("O'Brien d'Ávila ''")),
                      textoEnTodasPartes("DiagonalInversa", QStringLiteral("C:\\nuevo\\tabla\\' or 1=1 -- \\")),
                      textoEnTodasPartes("ComillasDobles", QStringLiteral("\"El Güero\" \"\"")),
                      textoEnTodasPartes("Inyeccion", QStringLiteral("'; DROP TABLE clientes; --")),
                      textoEnTodasPartes("CaracteresDe4Bytes", kEmoji),
                      textoEnTodasPartes("DiezMilLetras", QString(10000, QChar(0xF1))),
                      textoEnTodasPartes("DiezMilEmoji", QStringLiteral("😀").repeated(10000))),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

INSTANTIATE_TEST_SUITE_P(
    Nulos, EntradasHostiles,
    ::testing::Values(
        // Every nullable column read by the jobs, NULL: empty texts, no date, a balance from nothing.
        Caso{"TodoNulo",
             "update clientes set Puntos=NULL, ClaveAdicional=NULL where Clave='15'",
             "insert into clientes (id_cliente) values (20);"
             "insert into promociones (id_promocion) values (7);"
             "insert into log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional, Venta) values "
             "(15, 'abono', 10, '2026-12-10 09:00:00', 'BONO', 1, NULL)",
             {},
             {"/c", "/v", "/p"},
             0,
             {},
             kTodoCambia,
             {{"h:select Nombre, ClaveAdicional, Telefono1, CP, FechaRegistro from clientes where Clave='20'",
               " ||||<NULL>"},
              {"h:select Puntos from clientes where Clave='15'", "10.00"},
              {"h:select IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos, Descuento, InicioPromocion, "
               "FinPromocion from cupones",
               "7|||D|0.00|0.00|0.00|<NULL>|<NULL>"}}},
        Caso{"MarcadorDeClientesNulo",
             "update configura set Valor=NULL where Dato='UCL_Quirolan'",
             kUnCliente,
             {},
             {"/c"},
             1,
             {"UCL_Quirolan", "configura"},
             {},
             {}},
        Caso{"MarcadorDeVentasNulo",
             "update configura set Valor=NULL where Dato='UFS_Quirolan'",
             {},
             {},
             {"/v"},
             1,
             {"UFS_Quirolan"},
             {},
             {}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

// Only ticket 5, whose key is exactly "15", goes up: "abc", a key of twenty digits, "-15" and "
// 15" are skipped, so the run ends with 4. 5000000000 is above 2147483647, the largest signed
// 32-bit value. Customer 20 has no last name, so its Nombre is "BETO" plus the joining space. The
// 31-character code is cut to its first 30, and only promotion 7's coupon remains, numbered 1.
INSTANTIATE_TEST_SUITE_P(
    ClavesYMarcadores, EntradasHostiles,
    ::testing::Values(
        Caso{"MarcadorDeClientesNoNumerico",
             "update configura set Valor='abc' where Dato='UCL_Quirolan'",
             kUnCliente,
             {},
             {"/c"},
             1,
             {"UCL_Quirolan", "abc", "configura"},
             {},
             {}},
        Caso{"MarcadorDeClientesFueraDeRango",
             "update configura set Valor='99999999999' where Dato='UCL_Quirolan'",
             kUnCliente,
             {},
             {"/c"},
             1,
             {"UCL_Quirolan", "99999999999", "configura"},
             {},
             {}},
        Caso{"MarcadorDeVentasQueNoEsFecha",
             "update configura set Valor='ayer' where Dato='UFS_Quirolan'",
             {},
             {},
             {"/v"},
             1,
             {"UFS_Quirolan", "ayer"},
             {},
             {}},
        Caso{"MarcadorDeVentasConFechaImposible",
             "update configura set Valor='31/feb/2026' where Dato='UFS_Quirolan'",
             {},
             {},
             {"/v"},
             1,
             {"UFS_Quirolan", "31/feb/2026"},
             {},
             {}},
        // Keys no platform customer can have: read, counted, skipped; the rest of the run goes on.
        Caso{"ClientesDeTicketsNoNumericos",
             "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos) values "
             "(1, '2026-12-10', '12:00:00', 'abc', 10, 'CAJERO', 1),"
             "(2, '2026-12-10', '12:00:00', '99999999999999999999', 10, 'CAJERO', 1),"
             "(3, '2026-12-10', '12:00:00', '-15', 10, 'CAJERO', 1),"
             "(4, '2026-12-10', '12:00:00', ' 15', 10, 'CAJERO', 1),"
             "(5, '2026-12-10', '12:00:00', '15', 10, 'CAJERO', 1);"
             "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Usuario) values "
             "('abc', 'AJUSTE', '2026-12-10', '10:00:00', 1, 'CAJERO')",
             {},
             {},
             {"/v"},
             4,
             {"edoctapuntos (Id 1)", "Clave: 'abc'"},
             {"host.configura", "plataforma.log_saldos"},
             {{"p:select id_cliente, Ticket from log_saldos", "15|5"},
              {"h:select Valor from configura where Dato='UFS_Quirolan'", "2026-12-10"}}},
        // Beyond what the platform's INT column takes: the ticket cannot be any customer's there.
        Caso{"ClienteDeTicketFueraDelRangoDeLaPlataforma",
             "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos) values "
             "(1, '2026-12-10', '12:00:00', '5000000000', 10, 'CAJERO', 1),"
             "(2, '2026-12-10', '12:00:00', '15', 10, 'CAJERO', 1)",
             {},
             {},
             {"/v"},
             4,
             {"tickets (Venta 1)", "Cliente: '5000000000'"},
             {"host.configura", "plataforma.log_saldos"},
             {{"p:select id_cliente, Ticket from log_saldos", "15|2"}}},
        // Skipped and named alone: the customer before it is stored, and the marker is its id.
        Caso{"ClienteDeLaPlataformaMasAllaDe32Bits",
             {},
             "alter table clientes modify id_cliente bigint not null auto_increment;"
             "insert into clientes (id_cliente, Nombre) values (20, 'Beto'), (5000000000, 'Ana')",
             {},
             {"/c"},
             4,
             {"clientes (id_cliente 5000000000)", "campo id_cliente"},
             {"host.clientes", "host.configura"},
             {{"h:select Clave, Nombre from clientes where Clave<>'15'", "20|BETO "},
              {"h:select Valor from configura where Dato='UCL_Quirolan'", "20"}}},
        // Cut to the host's column, as a server without strict mode stores it.
        Caso{"CodigoDePromocionMasLargoQueElDelHost",
             "insert into cupones (IdRemoto, Codigo) values (3, 'VIEJO')",
             "alter table promociones modify codigo varchar(255);"
             "insert into promociones (id_promocion, codigo) values (7, 'CODIGO-DE-TREINTA-Y-UN-CARACTER')",
             {},
             {"/p"},
             0,
             {},
             {"host.cupones", "host.configura"},
             {{"h:select Id, IdRemoto, Codigo from cupones", "1|7|CODIGO-DE-TREINTA-Y-UN-CARACTE"}}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

// Each case rewrites a settings file before the run. Garbage lines, Windows line ends and Latin-1
// bytes must still import the customer. A missing section, an altered cipher or a bad port must
// stop with status 1 and change nothing.
INSTANTIATE_TEST_SUITE_P(
    Archivos, EntradasHostiles,
    ::testing::Values(
        Caso{"LineasBasuraEnElArchivo",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) {
                 // The garbage goes around the whole original content, including a header with no
                 // name and a section that is never closed, so every original key is still in the
                 // file.
                 conLineas(p, [](QByteArray ini) {
                     return "basura sin igual\n=sin nombre\n[sin cerrar\n\x01\x02\n" + ini + "\n;fin\n[]\n==\n";
                 });
             },
             {"/c"},
             0,
             {},
             {"host.clientes", "host.configura"},
             {kImportado}},
        Caso{"FinesDeLineaDeWindows",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) { conLineas(p, [](QByteArray ini) { return ini.replace("\n", "\r\n"); }); },
             {"/c"},
             0,
             {},
             {"host.clientes", "host.configura"},
             {kImportado}},
        Caso{"AcentosEnWindows1252",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) {
                 // toLatin1 writes each accented letter as one byte, which for these letters
                 // equals Windows-1252. A character Latin-1 cannot hold becomes '?'.
                 conLineas(p, [](const QByteArray& ini) { return QString::fromUtf8(ini).toLatin1(); });
             },
             {"/c"},
             0,
             {},
             {"host.clientes", "host.configura"},
             {kImportado}},
        Caso{"SinLaSeccionDeConfiguracion",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) {
                 // Without this section, the log must name the installation folder the program
                 // expected.
                 conLineas(p, [](const QByteArray& ini) { return sinSeccion(ini, CarpetaDePrograma::kConfiguracion); });
             },
             {"/c"},
             1,
             {"no es una instalación válida", "C:\\mesaclarapremium"},
             {},
             {}},
        Caso{"ValorCifradoAlterado",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) {
                 // The first run enciphers the file; then one letter of the stored password changes.
                 EXPECT_EQ(p.corre({QStringLiteral("/p")}).codigo, 0);
                 // Reads the Password value as the first run left it, enciphered in the settings
                 // file.
                 QString cifrado = p.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), p.ini());
                 // A value longer than 20 characters puts the middle index well inside the
                 // ciphered text.
                 ASSERT_GT(cifrado.size(), 20);
                 const qsizetype i = cifrado.size() / 2;
                 // The chosen character always changes: an 'A' becomes 'B', and anything else
                 // becomes 'A'. For a value of 44 characters, position 22 is the one altered.
                 cifrado[i] = cifrado[i] == u'A' ? u'B' : u'A';
                 p.lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), cifrado, p.ini());
             },
             {"/c"},
             1,
             {"Password", "Conexión remota"},
             {},
             {}},
        Caso{"PuertoDelHostNoNumerico",
             {},
             kUnCliente,
             [](CarpetaDePrograma& p) {
                 // A letter o in place of a zero, so the port no longer reads as a number.
                 p.lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLPuerto"), QStringLiteral("33o6"),
                                  p.mcIni());
             },
             {"/c"},
             1,
             {"33o6", "puerto"},
             {},
             {}}),
    [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

} // namespace
