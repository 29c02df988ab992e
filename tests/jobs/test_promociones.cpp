#include <BasesDePrueba.h>
#include <Conexion.h>
#include <EntornoDePrueba.h>
#include <Error.h>
#include <clsPromociones.h>

#include <gtest/gtest.h>

namespace {

// A host that already has coupons and a marker, which a failed download must leave as they are.
class Promociones : public ::testing::Test {
protected:
    void SetUp() override {
        bases.ejecuta(bases.host(),
                      "INSERT INTO configura (Dato, Valor, Tipo, Descripcion) VALUES "
                      "('UPL_Quirolan', '7', 'N', 'Ultima promoción leída, Quirolan');"
                      "INSERT INTO cupones (Id, IdRemoto, Codigo, Descripcion, Tipo, FactorDePuntos, puntos, "
                      "Descuento, InicioPromocion, FinPromocion) VALUES "
                      "(3, 100, 'VIEJO', 'CUPON VIEJO', 'P', 2, 0, 0, '2026-01-01', '2026-12-31'),"
                      "(4, 101, 'OTRO', 'OTRO VIEJO', 'D', 0, 0, 10, NULL, " +
                          QString(bases.deInstalacion() ? "'2099-12-31'" : "NULL") + ")");
        antes = cupones();
    }

    QList<QStringList> cupones() const { return bases.filas(bases.host(), "SELECT * FROM cupones ORDER BY Id"); }
    QString marcador() const {
        return bases.valor(bases.host(), "SELECT Valor FROM configura WHERE Dato='UPL_Quirolan'");
    }

    BasesDePrueba bases;
    QList<QStringList> antes;
};

TEST_F(Promociones, EmptyPlatformLeavesCouponsAndMarker) {
    EntornoDePrueba t(bases);
    clsPromociones(t.e).LeerPromociones();

    EXPECT_EQ(cupones(), antes);
    EXPECT_EQ(marcador(), "7");
    ASSERT_EQ(t.pantalla.avisos.size(), 1);
    EXPECT_EQ(t.pantalla.avisos[0].texto.section(QStringLiteral("\r\n"), 0, 0), "Proceso terminado");
    EXPECT_TRUE(t.pantalla.habilitada);
    EXPECT_FALSE(t.pantalla.progresoVisible);
}

TEST_F(Promociones, EachRemoteRowBecomesOneCoupon) {
    struct Caso {
        int id;
        const char* fila;     // codigo, nombre, puntos, descuento, tipo, fecha_inicio, fecha_limite
        QStringList esperado; // Codigo, Descripcion, Tipo, FactorDePuntos, puntos, Descuento, Inicio, Fin
    };
    const QList<Caso> casos = {
        {11,
         "'promo2x', 'Café doble', '2X', 0.15, 'Puntos', '2026-01-01', '2026-12-31'",
         {"PROMO2X", "CAFÉ DOBLE", "P", "2.00", "P", "15.00", "2026-01-01", "2026-12-31"}},
        {12,
         "'p15', 'quince', '15', 0, 'PUNTOS Y DESCUENTO', NULL, NULL",
         {"P15", "QUINCE", "A", "F", "15.00", "0.00", "<NULL>", "Fin"}},
        {13,
         "'cero', 'nada', '0', 0.5, 'descuento', '0000-00-00', '2026-00-10'",
         {"CERO", "NADA", "D", "F", "P", "50.00", "<NULL>", "Fin"}},
        {14,
         "'equis', 'sola', 'x', NULL, NULL, '2026-03-01', '0000-00-00'",
         {"EQUIS", "SOLA", "D", "F", "P", "0.00", "2026-03-01", "Fin"}},
        {15,
         "NULL, NULL, NULL, NULL, 'Puntos y Descuento', NULL, '2026-04-30'",
         {"", "", "A", "F", "P", "0.00", "<NULL>", "2026-04-30"}},
        // No trimming: a blank before the kind makes it a discount.
        {16,
         "'media', 'y media', '1.5x', 0.05, ' puntos', NULL, NULL",
         {"MEDIA", "Y MEDIA", "D", "1.50", "P", "5.00", "<NULL>", "Fin"}},
    };
    for (const Caso& c : casos)
        bases.ejecuta(bases.plataforma(),
                      QString("SET SESSION sql_mode='';"
                              "INSERT INTO promociones (id_promocion, codigo, nombre, puntos, descuento, tipo, "
                              "fecha_inicio, fecha_limite) VALUES (%1, %2)")
                          .arg(c.id)
                          .arg(QString::fromUtf8(c.fila)));

    EntornoDePrueba t(bases);
    clsPromociones(t.e).LeerPromociones();

    // A column the promotion leaves unset holds the host table's default ("F", "P", "Fin").
    const auto porOmision = [&](const QStringList& fila) { return bases.cuponConDefaults(fila, 3, 4, 7); };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(
            bases.filas(bases.host(), QString("SELECT Codigo, Descripcion, Tipo, FactorDePuntos, puntos, Descuento, "
                                              "InicioPromocion, FinPromocion FROM cupones WHERE IdRemoto=%1")
                                          .arg(c.id)),
            QList<QStringList>{porOmision(c.esperado)});
    }
    // The old coupons are gone: the platform's list replaces them.
    EXPECT_EQ(bases.valor(bases.host(), "SELECT COUNT(*) FROM cupones"), "6");
    EXPECT_EQ(marcador(), "16");
    ASSERT_FALSE(t.pantalla.progresos.isEmpty());
    EXPECT_TRUE(t.pantalla.progresos.first().startsWith("1 de "));
    EXPECT_TRUE(t.pantalla.progresos.first().endsWith("\r\nId: 11"));
    EXPECT_TRUE(t.log().contains("Leer promociones: leídas 6, insertadas 6, repetidas 0, omitidas 0, UPL_Quirolan 16"));
}

TEST_F(Promociones, RepeatedIdKeepsFirstAndMarkerTakesLastRow) {
    bases.ejecuta(bases.plataforma(), "INSERT INTO promociones (id_promocion, codigo, tipo) VALUES "
                                      "(5, 'primero', 'puntos'), (6, 'seis', 'puntos'), (5, 'segundo', 'puntos')");

    EntornoDePrueba t(bases);
    t.e.bAutomatico = true;
    clsPromociones(t.e).LeerPromociones();

    EXPECT_EQ(bases.filas(bases.host(), "SELECT IdRemoto, Codigo FROM cupones ORDER BY IdRemoto"),
              (QList<QStringList>{{"5", "PRIMERO"}, {"6", "SEIS"}}));
    EXPECT_EQ(marcador(), "5");
    EXPECT_TRUE(t.pantalla.avisos.isEmpty()); // unattended: no completion message
    EXPECT_TRUE(t.log().contains("Leer promociones: leídas 3, insertadas 2, repetidas 1, omitidas 0, UPL_Quirolan 5"));
}

// A code longer than the host's column is upper-cased whole, then cut to the column as a server
// without strict mode cuts it ("ß" becomes "SS" first); the download never stops on it.
TEST_F(Promociones, CodesAreUpperCasedThenCutToTheHostColumn) {
    bases.ejecuta(
        bases.plataforma(),
        "ALTER TABLE promociones MODIFY codigo VARCHAR(60);"
        "INSERT INTO promociones (id_promocion, codigo, tipo) VALUES "
        "(20, 'bueno', 'puntos'), (21, CONCAT(REPEAT('l', 29), 'ß'), 'puntos'), (22, REPEAT('L', 40), 'puntos')");

    EntornoDePrueba t(bases);
    clsPromociones(t.e).LeerPromociones();

    EXPECT_EQ(bases.filas(bases.host(), "SELECT Id, IdRemoto, Codigo FROM cupones ORDER BY Id"),
              (QList<QStringList>{
                  {"1", "20", "BUENO"}, {"2", "21", QString(29, u'L') + u'S'}, {"3", "22", QString(30, u'L')}}));
    EXPECT_EQ(marcador(), "22");
    EXPECT_EQ(t.e.iFilasOmitidas, 0);
}

// A failure at any statement of the host's, from the first to the commit, leaves exactly the
// coupons and marker there were; once no statement fails, the download goes through.
TEST_F(Promociones, FailureAtAnyHostStatementIsAllOrNothing) {
    bases.ejecuta(bases.plataforma(), "INSERT INTO promociones (id_promocion, codigo, tipo) VALUES "
                                      "(30, 'a', 'puntos'), (31, 'b', 'puntos'), (30, 'c', 'puntos')");
    bool completo = false;
    int fallas = 0;
    for (int n = 1; n <= 200 && !completo; ++n) {
        SCOPED_TRACE(n);
        EntornoDePrueba t(bases);
        hostlib::Conexion::fallaEnSentencia(bases.host(), n);
        bool fallo = false;
        try {
            clsPromociones(t.e).LeerPromociones();
        } catch (const hostlib::Error&) {
            fallo = true;
        }
        hostlib::Conexion::quitaFallas();
        if (!fallo && marcador() == "30") {
            completo = true;
            EXPECT_EQ(bases.filas(bases.host(), "SELECT IdRemoto, Codigo FROM cupones ORDER BY IdRemoto"),
                      (QList<QStringList>{{"30", "A"}, {"31", "B"}}));
        } else {
            ++fallas;
            ASSERT_EQ(cupones(), antes);
            ASSERT_EQ(marcador(), "7");
        }
    }
    EXPECT_TRUE(completo);
    EXPECT_GE(fallas, 5); // the rows, the deletion and the marker were each made to fail
}

} // namespace
