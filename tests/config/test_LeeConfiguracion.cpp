/*
 * Checks how LeeConfiguracion loads the settings file and the host database at start. Most tests
 * use a fixture over a throwaway environment: they write the "Conexión remota" keys in plain or
 * enciphered form, run LeeConfiguracion with a fixed day, then compare the remote BasesDD
 * properties, the file read back, and the log. Other tests cover the three marker rows of the
 * configura table, a start under a foreign locale, a start with no local database, and the section
 * of rows given up by an administrator. Each case that loops deletes the settings file first, so
 * no case inherits keys from an earlier one.
 */
#include <EntornoDePrueba.h>
#include <LeeConfiguracion.h>

#include <Error.h>
#include <Fechas.h>
#include <LibVXRT.h>
#include <Utilerias.h>

#include <QFile>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

namespace {

// Section of the settings file that holds the remote connection keys.
const QString kSec = QStringLiteral("Conexión remota");
// Key names in the same order as the properties returned by propiedades(). Helpers pair the two
// lists by index, so both orders must change together.
const QStringList kClaves = {QStringLiteral("Servidor"), QStringLiteral("Base de datos"), QStringLiteral("Usuario"),
                             QStringLiteral("Puerto"), QStringLiteral("Password")};
// Fixed day handed to LeeConfiguracion, so the date marker does not depend on when the suite runs.
const QDate kHoy(2026, 12, 12);

class LeeConfiguracionTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    // Built over bases and declared after it, because members are initialised in declaration
    // order.
    EntornoDePrueba t{bases};
    // References into the environment's objects. They stay valid only while t lives.
    hostlib::LibVXRT& lib = *t.e.oLibVXRT;
    hostlib::Utilerias& util = *t.e.oUtilerias;
    hostlib::BasesDD& remota = *t.e.oBdDRemota;

    // Reads a key of kSec from this environment's settings file exactly as stored, so enciphered
    // values come back enciphered.
    QString lee(const QString& clave) const { return lib.LeeIni(kSec, clave, t.e.ajustes.ruta()); }
    void escribe(const QString& clave, const QString& valor) { lib.EscribeIni(kSec, clave, valor, t.e.ajustes.ruta()); }
    // Writes every key in kClaves, enciphering each value first when cifradas is set. A null
    // bandera writes no "Info. encriptada" line, so a missing flag can be tested apart from an
    // empty one.
    void escribeTodas(const QStringList& valores, const QString& bandera, bool cifradas) {
        for (int i = 0; i < kClaves.size(); ++i)
            escribe(kClaves[i], cifradas ? util.Encripta(valores[i]) : valores[i]);
        if (!bandera.isNull())
            escribe(QStringLiteral("Info. encriptada"), bandera);
    }
    // Values LeeConfiguracion left on the remote BasesDD, in kClaves order.
    QStringList propiedades() const {
        return {remota.cRuta, remota.cMiBase, remota.cUsuario, remota.cPuerto, remota.cPassword};
    }
    // Reads every key back from the file and deciphers it, to prove the file still holds the
    // original text.
    QStringList descifradas() const {
        QStringList v;
        for (const QString& c : kClaves)
            v << util.DesEncripta(lee(c));
        return v;
    }
};

TEST_F(LeeConfiguracionTest, UnArchivoNuevoSeLlenaConLosValoresPorDefectoYQuedaCifrado) {
    // The fixture must start with no settings file, or the defaults would not be written.
    ASSERT_FALSE(QFile::exists(t.e.ajustes.ruta()));
    LeeConfiguracion(t.e, kHoy);

    const QStringList defectos = {QStringLiteral("plataforma.quirolan.mx"), QStringLiteral("zezozovirer"),
                                  QStringLiteral("gcabzlmfhaucr"), QStringLiteral("3306"),
                                  QStringLiteral("Rk8TzpW2mNq5LbY")};
    EXPECT_EQ(propiedades(), defectos);
    EXPECT_EQ(lee(QStringLiteral("Info. encriptada")), "S");
    for (int i = 0; i < kClaves.size(); ++i)
        EXPECT_NE(lee(kClaves[i]), defectos[i]) << kClaves[i].toStdString() << " stayed in plain text";
    // Deciphering the file returns the defaults, so each value was enciphered once and not twice.
    EXPECT_EQ(descifradas(), defectos);
}

TEST_F(LeeConfiguracionTest, ValoresEnClaroSeCifranYLaBanderaPasaAS) {
    // Runs with flag "N" and with no flag line at all. Both must be taken as plain text.
    for (const QString& bandera : {QStringLiteral("N"), QString()}) {
        SCOPED_TRACE(bandera.toStdString());
        QFile::remove(t.e.ajustes.ruta());
        const QStringList claro = {QStringLiteral("db.quirolan.test"), QStringLiteral("lealtad"),
                                   QStringLiteral("usuario"), QStringLiteral("3307x"), QStringLiteral("cl'ave\"x")};
        escribeTodas(claro, bandera, false);

        LeeConfiguracion(t.e, kHoy);

        // The port property holds "3307" although the file holds "3307x". Only the port is changed
        // on the way to the property.
        EXPECT_EQ(propiedades(), (QStringList{claro[0], claro[1], claro[2], QStringLiteral("3307"), claro[4]}));
        EXPECT_EQ(lee(QStringLiteral("Info. encriptada")), "S");
        EXPECT_NE(lee(QStringLiteral("Password")), claro[4]);
        // The file itself keeps "3307x" and the quoted password once deciphered.
        EXPECT_EQ(descifradas(), claro);
    }
}

// Only the full marker "ENC1:" makes a value enciphered: plain values that merely begin like it (a
// server, a user or a password starting with "ENC") are taken as typed and enciphered once.
TEST_F(LeeConfiguracionTest, UnValorQueSoloEmpiezaComoLaMarcaEsTextoEnClaro) {
    const QStringList claro = {QStringLiteral("ENCINO.quirolan.mx"), QStringLiteral("ENC1"), QStringLiteral("ENCargado"),
                               QStringLiteral("3306"), QStringLiteral("ENC:clave")};
    // Besides "ENC:", the password also tries another digit and the lower-case marker. Neither
    // counts as enciphered, so the marker test is case-sensitive.
    for (const QString& password : {claro[4], QStringLiteral("ENC2:AAAA"), QStringLiteral("enc1:AAAA")}) {
        SCOPED_TRACE(password.toStdString());
        QFile::remove(t.e.ajustes.ruta());
        QStringList valores = claro;
        valores[4] = password;
        escribeTodas(valores, QStringLiteral("N"), false);

        LeeConfiguracion(t.e, kHoy);

        // Nothing is stripped or deciphered from the look-alike values. The properties equal what
        // was typed.
        EXPECT_EQ(propiedades(), valores);
        EXPECT_EQ(descifradas(), valores);
    }
}

// Whatever mix of enciphered and plain values a hand edit or an interrupted start leaves, each value
// ends enciphered exactly once, the ones already enciphered untouched, blanks and all.
TEST_F(LeeConfiguracionTest, UnValorYaCifradoNuncaSeCifraDosVeces) {
    // Leading and trailing blanks must survive. The properties equal these strings untouched, so
    // nothing is trimmed.
    const QStringList claro = {QStringLiteral("srv"), QStringLiteral("base"), QStringLiteral(" yo "),
                               QStringLiteral("3310"), QStringLiteral("  clave con blancos ")};
    // Each case gives the enciphered state of each key in kClaves order, the flag to write, and an
    // optional log text that must appear.
    const struct {
        const char* caso;
        QList<bool> cifradas;
        QString bandera; // null: no flag line
        const char* enLaBitacora;
    } casos[] = {
        {"todo cifrado y N", {true, true, true, true, true}, QStringLiteral("N"), nullptr},
        {"todo cifrado sin bandera", {true, true, true, true, true}, QString(), nullptr},
        {"uno reescrito en claro y N", {true, true, true, true, false}, QStringLiteral("N"), nullptr},
        {"a medio cifrar y N", {true, true, false, false, false}, QStringLiteral("n"), nullptr},
        {"uno en claro con S", {true, false, true, true, true}, QStringLiteral("S"),
         "Inicio: Base de datos de la sección \"Conexión remota\""},
        {"todo en claro con s", {false, false, false, false, false}, QStringLiteral("s"),
         "Inicio: Servidor, Base de datos, Usuario, Puerto, Password de la sección"},
    };
    // Each case starts from an empty settings file and an empty log, so the log check sees only
    // this run.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        QFile::remove(t.e.ajustes.ruta());
        QFile::remove(t.bitacora.ruta());
        QStringList guardadas;
        for (int i = 0; i < kClaves.size(); ++i) {
            guardadas << (c.cifradas[i] ? util.Encripta(claro[i]) : claro[i]);
            escribe(kClaves[i], guardadas.last());
        }
        if (!c.bandera.isNull())
            escribe(QStringLiteral("Info. encriptada"), c.bandera);

        LeeConfiguracion(t.e, kHoy);

        EXPECT_EQ(propiedades(), claro);
        // Compared upper-cased because the cases write "n" and "s" too. The flag only has to end
        // up as S in either case.
        EXPECT_EQ(lee(QStringLiteral("Info. encriptada")).toUpper(), "S");
        for (int i = 0; i < kClaves.size(); ++i) {
            const QString ahora = lee(kClaves[i]);
            // Every value in the file ends with the marker prefix, whatever state it started in.
            EXPECT_TRUE(ahora.startsWith("ENC1:")) << kClaves[i].toStdString();
            EXPECT_EQ(util.DesEncripta(ahora), claro[i]) << kClaves[i].toStdString();
            if (c.cifradas[i]) {
                // An already-enciphered value is left unchanged rather than enciphered again.
                EXPECT_EQ(ahora, guardadas[i]) << kClaves[i].toStdString();
            }
        }
        // With flag S, a plain value is enciphered anyway, and the log names each such key in
        // kClaves order followed by the section.
        if (c.enLaBitacora) {
            EXPECT_TRUE(t.log().contains(QString::fromUtf8(c.enLaBitacora))) << t.log().toStdString();
        }
    }
}

// Runs with flag S and flag N. Both must refuse a damaged enciphered value.
TEST_F(LeeConfiguracionTest, UnValorIndescifrableSeNombraConSuClaveYSuArchivoYNoSeEscribeNada) {
    for (const QString& bandera : {QStringLiteral("S"), QStringLiteral("N")}) {
        SCOPED_TRACE(bandera.toStdString());
        QFile::remove(t.e.ajustes.ruta());
        escribeTodas({QStringLiteral("srv"), QStringLiteral("base"), QStringLiteral("yo"), QStringLiteral("3310"),
                      QStringLiteral("pw")},
                     bandera, true);
        const QString usuario = lee(QStringLiteral("Usuario"));
        // Replaces the last four characters of the enciphered user, so the value keeps its marker
        // but no longer deciphers.
        escribe(QStringLiteral("Usuario"), usuario.left(usuario.size() - 4) + QStringLiteral("AAAA"));
        QFile f(t.e.ajustes.ruta());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Snapshot of the whole file, to prove the failed start wrote nothing.
        const QByteArray antes = f.readAll();
        f.close();

        try {
            LeeConfiguracion(t.e, kHoy);
            // Reached only if LeeConfiguracion returned instead of throwing.
            ADD_FAILURE() << "deciphered";
        } catch (const hostlib::Error& e) {
            // The error must name the key in quotes and the file path, so an administrator can
            // find the bad line.
            EXPECT_TRUE(e.mensaje().contains(QStringLiteral("\"Usuario\""))) << e.what();
            EXPECT_TRUE(e.mensaje().contains(t.e.ajustes.ruta())) << e.what();
        }
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The file is byte for byte as before, whatever the flag.
        EXPECT_EQ(f.readAll(), antes);
    }
}

TEST_F(LeeConfiguracionTest, BanderaSEnCualquierCasoSeDescifraSinReescribir) {
    // The flag is accepted in either case.
    for (const QString& bandera : {QStringLiteral("S"), QStringLiteral("s")}) {
        SCOPED_TRACE(bandera.toStdString());
        QFile::remove(t.e.ajustes.ruta());
        const QStringList claro = {QStringLiteral("srv"), QStringLiteral("base"), QStringLiteral("yo"),
                                   QStringLiteral("3310"), QStringLiteral("pw")};
        escribeTodas(claro, bandera, true);
        const QString password = lee(QStringLiteral("Password"));

        LeeConfiguracion(t.e, kHoy);

        EXPECT_EQ(propiedades(), claro);
        // With the values already enciphered and the flag S, the file keeps the same ciphertext:
        // nothing is rewritten.
        EXPECT_EQ(lee(QStringLiteral("Password")), password);
        // The flag also stays as written, so a lower-case "s" is not rewritten to upper case.
        EXPECT_EQ(lee(QStringLiteral("Info. encriptada")), bandera);
    }
}

TEST_F(LeeConfiguracionTest, UnaClaveBorradaConBanderaSTomaSuValorPorDefectoEnClaro) {
    escribeTodas({QStringLiteral("srv"), QStringLiteral("base"), QStringLiteral("yo"), QStringLiteral("3310"),
                  QStringLiteral("pw")},
                 QStringLiteral("S"), true);
    // Writes a null value over the enciphered user while leaving the other keys and the flag S in
    // place.
    lib.EscribeIni(kSec, QStringLiteral("Usuario"), QString(), t.e.ajustes.ruta());

    LeeConfiguracion(t.e, kHoy);

    // Only the blanked key falls back to its default, in plain text. The other keys still
    // decipher, as the server shows.
    EXPECT_EQ(remota.cUsuario, "gcabzlmfhaucr");
    EXPECT_EQ(remota.cRuta, "srv");
}

// A password that contains "vacia" anywhere, in any case and with or without the accent, yields an
// empty password. For example "vaciado" contains it and gives "", while "vacío" does not contain
// it and is kept.
TEST_F(LeeConfiguracionTest, LaPalabraVaciaEnElPasswordDaUnPasswordVacio) {
    const struct {
        const char* password;
        const char* esperado;
    } casos[] = {{"VACÍA", ""},   {"vacia", ""},      {"la clave Vacía, sin más", ""}, {"xxVACIAxx", ""},
                 {"vaciado", ""}, {"vacío", "vacío"}, {"secreto", "secreto"}};
    // Each case runs once with plain values under flag N and once with enciphered values under
    // flag S.
    for (bool cifradas : {false, true}) {
        for (const auto& c : casos) {
            SCOPED_TRACE(std::string(c.password) + (cifradas ? " cifrada" : " en claro"));
            QFile::remove(t.e.ajustes.ruta());
            escribeTodas({QStringLiteral("srv"), QStringLiteral("base"), QStringLiteral("yo"), QStringLiteral("3306"),
                          QString::fromUtf8(c.password)},
                         cifradas ? QStringLiteral("S") : QStringLiteral("N"), cifradas);
            LeeConfiguracion(t.e, kHoy);
            // Only the property is emptied. Deciphering the file still gives the word the person
            // typed.
            EXPECT_EQ(remota.cPassword, QString::fromUtf8(c.esperado));
            // The file keeps what the person wrote.
            EXPECT_EQ(util.DesEncripta(lee(QStringLiteral("Password"))), QString::fromUtf8(c.password));
        }
    }
}

TEST_F(LeeConfiguracionTest, LosMarcadoresSeCreanUnaVezYConservanSusValores) {
    // The first run on an empty configura table creates the three marker rows.
    LeeConfiguracion(t.e, kHoy);

    const QString sql = QStringLiteral("SELECT Dato, Valor, Tipo, Descripcion FROM configura ORDER BY Dato");
    // Expected date marker is the day one year before kHoy, in the format that Fechas writes.
    const QString fecha = hostlib::Fechas::formatoMarcador(QDate(2025, 12, 12));
    // Rows are sorted by Dato. The two counters start at "0" with type N, and the date has type F.
    const QList<QStringList> esperadas = {
        {"UCL_Quirolan", "0", "N", "Ultimo cliente leído, Quirolan"},
        {"UFS_Quirolan", fecha, "F", "Ultima fecha en que subieron ventas, Quirolan"},
        {"UPL_Quirolan", "0", "N", "Ultima promoción leída, Quirolan"},
    };
    EXPECT_EQ(bases.filas(bases.host(), sql), esperadas);
    // The stored text parses back to the same day.
    EXPECT_EQ(hostlib::Fechas::aFecha(fecha, QStringLiteral("UFS_Quirolan")), QDate(2025, 12, 12));

    // Moves all three markers on. The date is written in the ISO form, which differs from the form
    // formatoMarcador gives.
    bases.ejecuta(bases.host(), QStringLiteral("UPDATE configura SET Valor = '41' WHERE Dato = 'UCL_Quirolan';"
                                               "UPDATE configura SET Valor = '2026-11-30' WHERE Dato = 'UFS_Quirolan';"
                                               "UPDATE configura SET Valor = '7' WHERE Dato = 'UPL_Quirolan'"));
    // A later start, forty days on, must not reset existing markers.
    LeeConfiguracion(t.e, kHoy.addDays(40));

    const QList<QStringList> despues = bases.filas(bases.host(), sql);
    // Still exactly three rows, so no duplicates were added.
    ASSERT_EQ(despues.size(), 3);
    EXPECT_EQ(despues[0][1], "41");
    EXPECT_EQ(despues[1][1], "2026-11-30");
    EXPECT_EQ(despues[2][1], "7");
}

// The installations' configura table is latin1: under a locale whose month abbreviation latin1
// cannot hold, the first marker must still be stored (strict mode refused it, and every start
// failed) and read back as the day a year before.
TEST(LeeConfiguracionBajoOtroLocale, ElPrimerMarcadorSeGuardaEnUnaTablaLatin1YSeLeeDeVuelta) {
    // Each locale is paired with a day whose year-earlier month has an abbreviation outside
    // latin1.
    struct Caso {
        const char* locale;
        QDate hoy; // a year before falls in a month whose abbreviation latin1 lacks
    };
    const Caso casos[] = {{"ja_JP", QDate(2026, 12, 13)},
                          {"ar_EG", QDate(2026, 6, 13)},
                          {"tr_TR", QDate(2026, 2, 13)},
                          {"pl_PL", QDate(2026, 10, 13)}};
    // Holds the starting default locale so it can be restored after each case.
    const QLocale antes;
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.locale);
        // A fresh database with the installation schema and an environment for each locale, so
        // each case creates the first marker itself.
        BasesDePrueba bases(BasesDePrueba::Esquema::Instalacion);
        EntornoDePrueba t{bases};
        // The default locale is switched only around the call to LeeConfiguracion.
        QLocale::setDefault(QLocale(QString::fromLatin1(caso.locale)));
        try {
            // A hostlib::Error here marks the case as failed instead of aborting the loop.
            LeeConfiguracion(t.e, caso.hoy);
        } catch (const hostlib::Error& e) {
            ADD_FAILURE() << e.mensaje().toStdString();
        }
        // Restored before the marker is read back, so aFecha runs under the usual locale.
        QLocale::setDefault(antes);
        const QString marcador =
            bases.valor(bases.host(), QStringLiteral("SELECT Valor FROM configura WHERE Dato = 'UFS_Quirolan'"));
        // A "?" would mean latin1 replaced a character it could not hold.
        EXPECT_FALSE(marcador.contains(u'?')) << marcador.toStdString();
        // Expected is exactly 365 days earlier, not the same calendar day of the year before.
        EXPECT_EQ(hostlib::Fechas::aFecha(marcador, QStringLiteral("UFS_Quirolan")), caso.hoy.addDays(-365))
            << marcador.toStdString();
    }
}

TEST_F(LeeConfiguracionTest, SinBaseLocalNoHayMarcadoresNiAvisoPeroSiLaRazonEnLaBitacora) {
    // Points the local database at a name that does not exist, so opening it fails.
    t.e.oBdDLocal->cMiBase = QStringLiteral("no_existe_lq");
    LeeConfiguracion(t.e, kHoy);

    // Without the local database, no marker rows are created.
    EXPECT_EQ(bases.valor(bases.host(), QStringLiteral("SELECT COUNT(*) FROM configura")), "0");
    // Nothing is shown on screen. The failure goes only to the log.
    EXPECT_TRUE(t.pantalla.avisos.isEmpty());
    // The remote settings still load. Here the file was new, so the default server is used.
    EXPECT_EQ(remota.cRuta, "plataforma.quirolan.mx");
    const QString log = t.log();
    EXPECT_TRUE(log.contains(QStringLiteral("no se abrió la base de datos local"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("no_existe_lq"))) << log.toStdString();
    // The log names the database but must not contain its password.
    EXPECT_FALSE(log.contains(t.e.oBdDLocal->cPassword)) << "password in the log";
}

} // namespace

// Every start reads the rows an administrator gave up, spelt as the log lines name them, so that
// the jobs can tell them; taken back, they are tried again at the next start.
TEST_F(LeeConfiguracionTest, LasFilasAbandonadasSeLeenEnCadaInicio) {
    // Each key of this section is a table name, a space and the row's id. The timestamps stored as
    // values are not checked.
    const QString sec = QStringLiteral("Filas abandonadas");
    lib.EscribeIni(sec, QStringLiteral("tickets Venta 1001"), QStringLiteral("2026-12-01 08:30:00"), t.e.ajustes.ruta());
    // A key with accents, a tilde and parentheses must come back spelt exactly as written.
    lib.EscribeIni(sec, QStringLiteral("clientes Ñandú (otra) 7"), QStringLiteral("2026-12-02 09:00:00"),
                   t.e.ajustes.ruta());
    // A key of another section is no given-up row.
    lib.EscribeIni(QStringLiteral("Configuración"), QStringLiteral("tickets Venta 1002"), QStringLiteral("x"),
                   t.e.ajustes.ruta());
    LeeConfiguracion(t.e, kHoy);
    // Only keys of "Filas abandonadas" enter the set.
    EXPECT_EQ(t.e.filasAbandonadas,
              (QSet<QString>{QStringLiteral("tickets Venta 1001"), QStringLiteral("clientes Ñandú (otra) 7")}));
    // filaAbandonada matches the table and the id joined by a space, so the row from the other
    // section is not given up.
    EXPECT_TRUE(t.e.filaAbandonada(QStringLiteral("tickets"), QStringLiteral("Venta 1001")));
    EXPECT_FALSE(t.e.filaAbandonada(QStringLiteral("tickets"), QStringLiteral("Venta 1002")));
    // The log counts the given-up rows read at start.
    EXPECT_TRUE(t.log().contains(QStringLiteral("Inicio: 2 filas abandonadas por el administrador")))
        << t.log().toStdString();

    // Deleting the key stands for the administrator taking the row back.
    ASSERT_TRUE(lib.BorraClaveIni(sec, QStringLiteral("tickets Venta 1001"), t.e.ajustes.ruta()));
    LeeConfiguracion(t.e, kHoy);
    // The next start replaces the set rather than adding to it, so the removed row drops out.
    EXPECT_EQ(t.e.filasAbandonadas, QSet<QString>{QStringLiteral("clientes Ñandú (otra) 7")});
}
