// The promotions download reads, checks and stores its coupons a batch at a time: whatever the batch
// size, the coupons, the marker, the progress and the log must be what one row at a time gives.
#include <BasesDePrueba.h>
#include <Conexion.h>
#include <EntornoDePrueba.h>
#include <Error.h>
#include <clsPromociones.h>

#include <ImprimeTextos.h>

#include <gtest/gtest.h>

#include <memory>

// Readable texts in failure messages.
namespace {

// Seven platform rows: repeated ids next to each other and far apart (so that batches of 2 and 3
// split them), every mix of written and unwritten points and dates, amounts that round at the
// host's two decimals, and text that must be escaped.
const char* const kPromociones =
    "SET SESSION sql_mode='';"
    "INSERT INTO promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, fecha_inicio, fecha_limite) "
    "VALUES "
    "(40, 'uno', 'Café', '1.005x', 0.1005, 'puntos', '2026-01-01', '2026-12-31'),"
    "(41, 'o''brien \\\\ ''; drop', 'dos', '2.675', 0.0015, 'Puntos y descuento', NULL, '2026-00-10'),"
    "(41, 'repetido', 'no entra', '9', 0.5, 'puntos', NULL, NULL),"
    "(42, 'tres', NULL, '8.345X', 0.5555, 'descuento', '0000-00-00', NULL),"
    "(43, NULL, 'x', NULL, NULL, NULL, NULL, '2027-01-15'),"
    "(44, 'cinco', 'cero', '0x', 0.0045, ' puntos', '2026-05-05', NULL),"
    "(40, 'siete', 'otra vez', '1.115', 0.3335, 'PUNTOS', NULL, NULL)";

// A host with coupons and a marker of its own, which only a complete download may replace.
void preparaHost(const BasesDePrueba& bases) {
    bases.ejecuta(bases.host(), "INSERT INTO configura (Dato, Valor, Tipo, Descripcion) VALUES "
                                "('UPL_Quirolan', '7', 'N', 'Ultima promoción leída, Quirolan');"
                                "INSERT INTO cupones (Id, IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos, "
                                "Descuento, InicioPromocion, FinPromocion) VALUES "
                                "(3, 100, 'VIEJO', 'CUPON VIEJO', 'P', 2, 0, 0, '2026-01-01', '2026-12-31')");
}

struct Estado {
    QList<QStringList> cupones;
    QString marcador;
    bool operator==(const Estado&) const = default;
};

Estado estado(const BasesDePrueba& bases) {
    return {bases.filas(bases.host(), "SELECT * FROM cupones ORDER BY Id"),
            bases.valor(bases.host(), "SELECT Valor FROM configura WHERE Dato='UPL_Quirolan'")};
}

struct Corrida {
    Estado final;
    QStringList progresos;
    QString lineaDelLog;
};

Corrida corre(const BasesDePrueba& bases, int tamanoLote) {
    EntornoDePrueba t(bases);
    t.e.bAutomatico = true;
    t.e.iTamanoLote = tamanoLote;
    clsPromociones(t.e).LeerPromociones();
    QString linea;
    for (const QString& l : t.log().split(u'\n'))
        if (l.contains("Leer promociones:"))
            linea = l;
    return {estado(bases), t.pantalla.progresos, linea};
}

// What the download gave when it stored one coupon per statement, after looking each id up on the
// host: the old coupon goes, the new ones are numbered from 1, a repeated id keeps its first row,
// points and dates left unset take the table's defaults ("F", "P" and "Fin" stand for them), and
// amounts round at the host's two decimals as a bound number does.
QList<QStringList> cuponesPorFila(const BasesDePrueba& bases) {
    QList<QStringList> filas = {
        {"1", "40", "UNO", "CAFÉ", "P", "1.01", "P", "10.05", "2026-01-01", "2026-12-31"},
        {"2", "41", "O'BRIEN \\ '; DROP", "DOS", "A", "F", "2.68", "0.15", "<NULL>", "Fin"},
        {"3", "42", "TRES", "", "D", "8.35", "P", "55.55", "<NULL>", "Fin"},
        {"4", "43", "", "X", "D", "F", "P", "0.00", "<NULL>", "2027-01-15"},
        {"5", "44", "CINCO", "CERO", "D", "F", "P", "0.45", "2026-05-05", "Fin"},
    };
    for (QStringList& f : filas)
        f = bases.cuponConDefaults(f, 5, 6, 9);
    return filas;
}
const QStringList kProgresos = {"1 de 7\r\nId: 40", "2 de 7\r\nId: 41", "3 de 7\r\nId: 41", "4 de 7\r\nId: 42",
                                "5 de 7\r\nId: 43", "6 de 7\r\nId: 44", "7 de 7\r\nId: 40"};

TEST(PromocionesPorLotes, AnyBatchSizeWritesWhatOneRowAtATimeWrote) {
    for (const int tamano : {1, 2, 3, 1000}) {
        SCOPED_TRACE(tamano);
        BasesDePrueba bases;
        preparaHost(bases);
        bases.ejecuta(bases.plataforma(), kPromociones);

        const Corrida c = corre(bases, tamano);
        EXPECT_EQ(c.final.cupones, cuponesPorFila(bases));
        EXPECT_EQ(c.final.marcador, "40");
        EXPECT_EQ(c.progresos, kProgresos);
        EXPECT_TRUE(c.lineaDelLog.endsWith(
            "Leer promociones: leídas 7, insertadas 5, repetidas 2, omitidas 0, UPL_Quirolan 40"))
            << c.lineaDelLog.toStdString();

        // A second run replaces the coupons with the same ones again, under the same Ids: a ticket
        // sold with coupon 2 still names the same promotion.
        const Corrida otra = corre(bases, tamano);
        EXPECT_EQ(otra.final.marcador, "40");
        EXPECT_EQ(otra.lineaDelLog.section(' ', 2), c.lineaDelLog.section(' ', 2));
        EXPECT_EQ(otra.final.cupones, cuponesPorFila(bases));
    }
}

// A failure at any statement, on either side and in any batch, leaves the old coupons and the
// marker exactly as they were; the run after it stores what an uninterrupted run stores.
TEST(PromocionesPorLotes, FailureInAnyBatchLeavesThePreviousCouponsAndTheRerunCompletes) {
    for (const bool enHost : {true, false}) {
        SCOPED_TRACE(enHost ? "host" : "plataforma");
        BasesDePrueba bases;
        preparaHost(bases);
        bases.ejecuta(bases.plataforma(), kPromociones);
        const Estado antes = estado(bases);
        const QString base = enHost ? bases.host() : bases.plataforma();

        int fallas = 0;
        bool completo = false;
        for (int n = 1; n <= 50 && !completo; ++n) {
            SCOPED_TRACE(n);
            hostlib::Conexion::fallaEnSentencia(base, n);
            bool fallo = false;
            try {
                corre(bases, 2);
            } catch (const hostlib::Error&) {
                fallo = true;
            }
            hostlib::Conexion::quitaFallas();
            if (fallo) {
                ++fallas;
                ASSERT_EQ(estado(bases), antes);
                continue;
            }
            completo = true;
            // Ids included: rolled-back inserts use up none of the coupons' numbers.
            const Estado despues = estado(bases);
            EXPECT_EQ(despues.marcador, "40");
            EXPECT_EQ(despues.cupones, cuponesPorFila(bases));
        }
        EXPECT_TRUE(completo);
        // Host: the deletion, three batches and the marker; platform: the count and the read.
        EXPECT_GE(fallas, enHost ? 6 : 2);
    }
}

// The statements sent do not grow with the promotions: the platform gets its count and its read,
// the host one insert per batch besides the transaction, the deletion and the marker.
TEST(PromocionesPorLotes, StatementsDoNotGrowWithTheRows) {
    for (const int filas : {10, 2000}) {
        SCOPED_TRACE(filas);
        BasesDePrueba bases;
        bases.ejecuta(bases.plataforma(),
                      QString("SET SESSION max_recursive_iterations = 100000;"
                              "INSERT INTO promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, "
                              "fecha_inicio) "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "SELECT i, CONCAT('c', i), CONCAT('Promoción ', i), "
                              "IF(i % 3 = 0, CONCAT(i % 7, 'x'), i % 5), (i % 100) / 1000, "
                              "IF(i % 2 = 0, 'puntos', 'descuento'), IF(i % 4 = 0, NULL, '2026-06-01') FROM n")
                          .arg(filas));
        const qint64 plataforma = hostlib::Conexion::sentenciasEnviadas(bases.plataforma());
        const qint64 host = hostlib::Conexion::sentenciasEnviadas(bases.host());

        const Corrida c = corre(bases, 1000);

        EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM cupones"), QString::number(filas));
        EXPECT_EQ(c.final.marcador, QString::number(filas));
        EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.plataforma()) - plataforma, 3);
        EXPECT_LE(hostlib::Conexion::sentenciasEnviadas(bases.host()) - host, 10);
        EXPECT_EQ(c.progresos.size(), filas);
    }
}

} // namespace
