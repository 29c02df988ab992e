// Date markers read back whatever language wrote them, and anything else is refused by name.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <Error.h>
#include <Fechas.h>

#include <QProcess>

#include <gtest/gtest.h>

using namespace hostlib;

namespace {

// Converts the text to std::string so that gtest traces and messages print it readably.
std::string s(const QString& t) {
    return t.toStdString();
}

// The reader's locale for one scope, as another machine would have it.
class LocalePorDefecto {
public:
    // QLocale::setDefault is process-wide, so every QLocale built afterwards in the test,
    // including those inside Fechas, takes this locale.
    explicit LocalePorDefecto(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocalePorDefecto() { QLocale::setDefault(m_antes); }

private:
    // Default-constructed before the constructor body runs, so it holds the default in force
    // before this scope, and the destructor puts that default back.
    QLocale m_antes;
};

// Each form, with the month as a name in one of several languages, as a number, or year first,
// must give the date listed. Spaces around a year-first date and a trailing time are dropped,
// leaving only the date.
TEST(Fechas, MarkerFormsReadBack) {
    // Numeric forms are day first, as the marker's own "dd/mmm/yyyy" is: 05/01/2026 is 5 January.
    const QList<QPair<QString, QDate>> casos = {
        {QStringLiteral("12/dic./2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/dic/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/Dec/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("03/ENE/2026"), QDate(2026, 1, 3)},
        {QStringLiteral("3/Jan./2026"), QDate(2026, 1, 3)},
        {QStringLiteral("01/sept/2026"), QDate(2026, 9, 1)},
        {QStringLiteral("01/Sep/2026"), QDate(2026, 9, 1)},
        {QStringLiteral("15/set./2026"), QDate(2026, 9, 15)},
        {QStringLiteral("30/abr/2026"), QDate(2026, 4, 30)},
        {QStringLiteral("17/Aug/2026"), QDate(2026, 8, 17)},
        {QStringLiteral("17/ago/2026"), QDate(2026, 8, 17)},
        {QStringLiteral("29/feb/2028"), QDate(2028, 2, 29)},
        // Written under other locales than the reader's.
        {QStringLiteral("12/12月/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("05/1月/2026"), QDate(2026, 1, 5)},
        {QStringLiteral("12/12월/2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/de des./2025"), QDate(2025, 12, 12)},
        {QStringLiteral("12/d’abr./2026"), QDate(2026, 4, 12)},
        {QStringLiteral("12/d'abr./2026"), QDate(2026, 4, 12)},
        {QStringLiteral("07/дек./2025"), QDate(2025, 12, 7)},
        {QStringLiteral("07/thg 12/2025"), QDate(2025, 12, 7)},
        // Stored forms an earlier component may have left.
        {QStringLiteral("05/01/2026"), QDate(2026, 1, 5)},
        {QStringLiteral("5/1/2026"), QDate(2026, 1, 5)},
        {QStringLiteral("31/12/2025"), QDate(2025, 12, 31)},
        {QStringLiteral("2026/01/05"), QDate(2026, 1, 5)},
        {QStringLiteral("2026/1/5"), QDate(2026, 1, 5)},
        {QStringLiteral("2026-12-01"), QDate(2026, 12, 1)},
        {QStringLiteral("2026-1-5"), QDate(2026, 1, 5)},
        {QStringLiteral("2026-12-01 13:45:00"), QDate(2026, 12, 1)},
        {QStringLiteral(" 2026-12-01 "), QDate(2026, 12, 1)},
    };
    for (const auto& [texto, fecha] : casos) {
        SCOPED_TRACE(s(texto));
        // The second argument is the key that an error would name.
        EXPECT_EQ(Fechas::aFecha(texto, QStringLiteral("UFS_Quirolan")), fecha);
    }
}

TEST(Fechas, AnythingElseIsRefusedNamingKeyAndValue) {
    // Refused: empty, a word, 31 February, unknown or too-short month names, month 13 in each
    // form, day 32, a two-digit year, text after an otherwise good date, and a bare number.
    const QStringList malos = {QString(),
                               QStringLiteral("hoy"),
                               QStringLiteral("31/feb/2026"),
                               QStringLiteral("12/xyz/2025"),
                               QStringLiteral("12/ma/2025"),
                               QStringLiteral("01/13/2026"), // month first is not read as such
                               QStringLiteral("32/01/2026"),
                               QStringLiteral("12/12/25"),
                               QStringLiteral("12/13月/2025"),
                               QStringLiteral("2026-13-01"),
                               QStringLiteral("2026/13/01"),
                               QStringLiteral("2026/12/01x"),
                               QStringLiteral("12-dic-2025x"),
                               QStringLiteral("0")};
    for (const QString& malo : malos) {
        SCOPED_TRACE(s(malo));
        try {
            Fechas::aFecha(malo, QStringLiteral("UPL_Quirolan"));
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.mensaje().contains(QStringLiteral("UPL_Quirolan"))) << s(e.mensaje());
            // The value must appear quoted inside the message, so the empty case has to show as ""
            // in it.
            EXPECT_TRUE(e.mensaje().contains(u'"' + malo + u'"')) << s(e.mensaje());
        }
    }
}

// The locales this machine has, and the ones whose month abbreviations once made the marker
// unreadable (scripts/install-deps.sh generates them).
QStringList localesDeLaMaquina() {
    // Listed whether or not locale -a reports them, so these six are always tried alongside
    // whatever the machine has.
    QStringList nombres = {QStringLiteral("zh_CN.UTF-8"), QStringLiteral("ja_JP.UTF-8"), QStringLiteral("ko_KR.UTF-8"),
                           QStringLiteral("ca_ES.UTF-8"), QStringLiteral("es_MX.UTF-8"), QStringLiteral("en_US.UTF-8")};
    QProcess locale;
    locale.start(QStringLiteral("locale"), {QStringLiteral("-a")});
    // Waits up to 30 seconds; a failure is reported, but the six fixed names are still returned.
    EXPECT_TRUE(locale.waitForFinished(30000));
    // One locale name per output line; blank lines are dropped.
    nombres += QString::fromLocal8Bit(locale.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return nombres;
}

TEST(Fechas, WhatEveryLocaleWritesReadsBackUnderAnyOther) {
    const QStringList nombres = localesDeLaMaquina();
    // Six names are fixed, so at least seven means locale -a listed at least one of its own.
    ASSERT_GE(nombres.size(), 7) << "locale -a gave nothing";
    for (const QString& nombre : nombres) {
        const QLocale escritor(nombre);
        for (int mes = 1; mes <= 12; ++mes) {
            // One date per month, so each locale's twelve month abbreviations are all written and
            // read.
            const QDate dia(2026, mes, mes == 2 ? 28 : 5);
            QString marcador;
            {
                // The writer's locale is the default only inside this block; the reader loop below
                // sets its own.
                LocalePorDefecto bajo(escritor);
                marcador = Fechas::formatoMarcador(dia);
            }
            SCOPED_TRACE(s(nombre) + " " + s(marcador));
            // Read back under the writer's locale, under C and under es_MX, all three must give
            // the same date.
            for (const QLocale& lector : {escritor, QLocale::c(), QLocale(QStringLiteral("es_MX"))}) {
                LocalePorDefecto bajo(lector);
                EXPECT_EQ(Fechas::aFecha(marcador, QStringLiteral("UFS_Quirolan")), dia) << s(lector.name());
            }
        }
    }
    // The forms that used to be refused, as these locales write them.
    const QList<QPair<const char*, const char*>> escritos = {{"zh_CN", "12/12月/2025"},
                                                             {"ja_JP", "12/12月/2025"},
                                                             {"ko_KR", "12/12월/2025"},
                                                             {"ca_ES", "12/de des./2025"},
                                                             {"en_US", "12/Dec/2025"}};
    // The overload taking an explicit locale must give these exact strings, so the forms the
    // reader has to accept are the ones these locales really write.
    for (const auto& [nombre, texto] : escritos)
        EXPECT_EQ(s(Fechas::formatoMarcador(QDate(2025, 12, 12), QLocale(QString::fromLatin1(nombre)))),
                  std::string(texto));
}

// Names that mean different months in different languages are read as the language with more
// speakers means them: Polish before Croatian, whose "lis" is October and "lip" June.
TEST(Fechas, LoQueEscribeUnaLenguaSeLeeBajoCYBajoEsMX) {
    struct Caso {
        const char* escritor;
        const char* texto;
        QDate fecha;
    };
    // Polish and Czech lis both read as November, and Polish lip as July; Turkish and Ukrainian
    // names carry letters outside ASCII.
    const Caso casos[] = {
        {"pl_PL", "13/lis/2025", QDate(2025, 11, 13)},   {"pl_PL", "13/lip/2025", QDate(2025, 7, 13)},
        {"pl_PL", "13/paź/2025", QDate(2025, 10, 13)},   {"pl_PL", "13/sty/2026", QDate(2026, 1, 13)},
        {"cs_CZ", "13/lis/2025", QDate(2025, 11, 13)},   {"tr_TR", "13/Şub/2025", QDate(2025, 2, 13)},
        {"tr_TR", "13/Ağu/2025", QDate(2025, 8, 13)},    {"tr_TR", "13/Ara/2025", QDate(2025, 12, 13)},
        {"uk_UA", "13/лист./2025", QDate(2025, 11, 13)},
    };
    for (const Caso& caso : casos) {
        const QString texto = QString::fromUtf8(caso.texto);
        SCOPED_TRACE(std::string(caso.escritor) + " " + caso.texto);
        // What that locale does write.
        EXPECT_EQ(s(Fechas::formatoMarcador(caso.fecha, QLocale(QString::fromLatin1(caso.escritor)))), caso.texto);
        for (const QLocale& lector : {QLocale::c(), QLocale(QStringLiteral("es_MX"))}) {
            LocalePorDefecto bajo(lector);
            // An Error becomes a failure naming the reader's locale, instead of ending the test at
            // the first throw.
            try {
                EXPECT_EQ(Fechas::aFecha(texto, QStringLiteral("UFS_Quirolan")), caso.fecha) << s(lector.name());
            } catch (const Error& e) {
                ADD_FAILURE() << s(lector.name()) << ": " << s(e.mensaje());
            }
        }
    }
}

// A locale whose month abbreviations a latin1 column cannot hold still writes a marker that the
// column keeps whole (a strict server would refuse the text, another would store "?").
TEST(Fechas, ElMarcadorCabeEnUnaColumnaLatin1BajoCualquierLocale) {
    // A latin1 key-value table receives one marker per locale and month through BasesDD.
    BasesDePrueba bases;
    bases.ejecuta(bases.host(),
                  "CREATE TABLE marcas (Dato VARCHAR(50) PRIMARY KEY, Valor VARCHAR(255) NULL, Tipo CHAR(1) NULL, "
                  "Descripcion VARCHAR(100) NULL) "
                  "DEFAULT CHARSET=latin1");
    BasesDD bdd;
    bases.configura(bdd, bases.host());
    std::unique_ptr<Conexion> cnn;
    ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << s(bdd.ultimoError());
    // Japanese, Arabic, Turkish and Polish month abbreviations hold characters latin1 lacks;
    // English and French ones fit in it.
    for (const char* nombre : {"ja_JP", "ar_EG", "tr_TR", "pl_PL", "en_US", "fr_FR"}) {
        const QLocale escritor(QString::fromLatin1(nombre));
        for (int mes = 1; mes <= 12; ++mes) {
            const QDate dia(2025, mes, 13);
            QString marcador;
            {
                LocalePorDefecto bajo(escritor);
                // Given the connection, table and column, the marker must be one that the column
                // stores unchanged, which the comparison with what is read back checks.
                marcador = Fechas::formatoMarcador(dia, *cnn, QStringLiteral("marcas"), QStringLiteral("Valor"));
            }
            const QString clave = QStringLiteral("%1_%2").arg(QString::fromLatin1(nombre)).arg(mes);
            SCOPED_TRACE(s(clave) + " " + s(marcador));
            try {
                bdd.IniciaDato(clave, marcador, QStringLiteral("F"), QString(), *cnn, QStringLiteral("marcas"));
            } catch (const Error& e) {
                ADD_FAILURE() << s(e.mensaje());
                // A refused store is recorded, and the loop moves on to the next month rather than
                // reading a key that was never written.
                continue;
            }
            const QString guardado = bdd.LeeDato(clave, *cnn, QStringLiteral("marcas")).texto();
            // Equal text shows that no character was turned into "?" by the latin1 column.
            EXPECT_EQ(s(guardado), s(marcador));
            for (const QLocale& lector : {escritor, QLocale::c()}) {
                LocalePorDefecto bajo(lector);
                // Read under the writer's locale and under C, the stored text must still give the
                // same date.
                EXPECT_EQ(Fechas::aFecha(guardado, QStringLiteral("UFS_Quirolan")), dia) << s(lector.name());
            }
        }
    }
    // The table stays on the test server; only the connection is closed.
    bdd.CierraBdD(cnn);
}

} // namespace
