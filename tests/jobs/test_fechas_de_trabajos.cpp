// Dates as the jobs take them: a sales marker left in the future is pulled back to today, a
// look-back re-reads the days before the marker and uploads a back-dated ticket exactly once, and
// promotion dates are written only when they are dates.
#include "FixtureVentas.h"

#include <ComunDeVentas.h>
#include <clsPromociones.h>

namespace {

const QString kSeccion = QStringLiteral("Configuración");
const QString kRelectura = QStringLiteral("Días de relectura de ventas");

class FechasDeVentas : public FixtureVentas {
protected:
    void SetUp() override {
        t.e.dHoy = QDate(2026, 12, 12);
        t.e.bAutomatico = true;
    }
    void relectura(const QString& dias) { t.e.oLibVXRT->EscribeIni(kSeccion, kRelectura, dias, t.e.ajustes.ruta()); }
    // The platform's rows of one ticket.
    int filasDe(const QString& ticket) const {
        return bases
            .valor(plataforma(), QStringLiteral("select count(*) from log_saldos where Ticket='%1'").arg(ticket))
            .toInt();
    }
};

TEST_F(FechasDeVentas, FutureMarkerIsReadFromToday) {
    // Left by a terminal whose clock was five days ahead.
    ponMarcador(QStringLiteral("17/dic./2026"));
    ticket(QStringLiteral("200, '2026-12-11', '10:00:00', '15', 10, 'ANA', 1, 0, 0")); // before today: not read
    ticket(QStringLiteral("201, '2026-12-12', '10:00:00', '15', 10, 'ANA', 1, 0, 0"));
    ticket(QStringLiteral("202, '2026-12-14', '10:00:00', '15', 10, 'ANA', 1, 0, 0"));
    ajuste(QStringLiteral("'15', 'CORTESIA', '2026-12-12', '11:00:00', 5, 0, 'GERENTE', 0"));

    corre();

    EXPECT_EQ(remotos(QStringLiteral("Ticket, operacion")),
              (QList<QStringList>{{"", "ABONO"}, {"201", "ABONO"}, {"202", "ABONO"}}));
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-12"));
    EXPECT_TRUE(t.log().contains(
        QStringLiteral("el marcador UFS_Quirolan (2026-12-17) está en el futuro; se lee desde hoy, 2026-12-12")))
        << qPrintable(t.log());
}

TEST_F(FechasDeVentas, LookBackUploadsABackDatedTicketExactlyOnce) {
    ponMarcador(QStringLiteral("2026-12-10"));
    ticket(QStringLiteral("300, '2026-12-10', '10:00:00', '15', 10, 'ANA', 1, 0, 0"));
    corre();
    ASSERT_EQ(filasDe(QStringLiteral("300")), 1);
    ASSERT_EQ(marcador(), QStringLiteral("2026-12-10"));

    // Entered after that run with an earlier date, with points earned and spent.
    ticket(QStringLiteral("301, '2026-12-07', '19:00:00', '16', 20, 'ANA', 2, 1, 0"));
    corre();
    EXPECT_EQ(filasDe(QStringLiteral("301")), 0) << "without a look-back the marker's day is the first read";

    relectura(QStringLiteral("5"));
    for (int corrida = 1; corrida <= 2; ++corrida) {
        SCOPED_TRACE(corrida);
        corre();
        EXPECT_EQ(filasDe(QStringLiteral("300")), 1);
        EXPECT_EQ(filasDe(QStringLiteral("301")), 2); // its ABONO and its CARGO, once
        EXPECT_EQ(marcador(), QStringLiteral("2026-12-10"));
    }
    EXPECT_TRUE(t.log().contains(
        QStringLiteral("el marcador UFS_Quirolan es 2026-12-10; con 5 días de relectura se lee desde 2026-12-05")))
        << qPrintable(t.log());

    // Every ticket the look-back reads is older than the marker: the last one read, in date
    // order, is older too, and the marker does not go back to it.
    ponMarcador(QStringLiteral("2026-12-12"));
    corre();
    EXPECT_EQ(marcador(), QStringLiteral("2026-12-12"));
    EXPECT_EQ(filasDe(QStringLiteral("300")), 1);
}

TEST_F(FechasDeVentas, LookBackSettingThatIsNoNumberOfDays) {
    struct Caso {
        const char* valor;
        const char* desde; // first day read, from the marker 2026-12-10
        const char* linea; // the log's word on it, if any
    };
    const QList<Caso> casos = {
        {"0", "2026-12-10", nullptr},
        {" 3 ", "2026-12-07", nullptr},
        {"cinco", "2026-12-10",
         "\"Días de relectura de ventas\" = \"cinco\" en la sección \"Configuración\" no es un "
         "número de días; no se relee"},
        {"-2", "2026-12-10", "\"Días de relectura de ventas\" = \"-2\""},
        {"1000", "2025-12-09", "\"Días de relectura de ventas\" = 1000 pasa del máximo; se releen 366 días"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.valor);
        ponMarcador(QStringLiteral("2026-12-10"));
        relectura(QString::fromUtf8(c.valor));
        corre();
        EXPECT_TRUE(
            t.log().contains(QStringLiteral("tickets: leídos 0; el marcador UFS_Quirolan se queda en 2026-12-10")));
        const bool relee = QString::fromLatin1(c.desde) != QStringLiteral("2026-12-10");
        EXPECT_EQ(t.log().contains(QStringLiteral("se lee desde %1").arg(QString::fromLatin1(c.desde))), relee)
            << qPrintable(t.log());
        if (c.linea) {
            EXPECT_TRUE(t.log().contains(QString::fromUtf8(c.linea))) << qPrintable(t.log());
        }
    }
}

// Promotion dates are written as they come when they are dates, and leave the coupon's column unset
// otherwise. The platform's columns are texts here, so that anything can come; the host's
// FinPromocion keeps a time.
TEST(FechasDePromociones, OnlyDatesAreWrittenAndAsTheyCome) {
    struct Caso {
        const char* fecha;  // both fecha_inicio and fecha_limite
        const char* inicio; // InicioPromocion (DATE)
        const char* fin;    // FinPromocion (DATETIME)
    };
    const QList<Caso> casos = {
        {"2026-01-01", "2026-01-01", "2026-01-01 00:00:00"},
        {"2026-08-31 23:59:59", "2026-08-31", "2026-08-31 23:59:59"},
        {"2026-03-08 02:30:00", "2026-03-08", "2026-03-08 02:30:00"},
        {"2028-02-29", "2028-02-29", "2028-02-29 00:00:00"},
        {"2026-01-01x", "<NULL>", "<NULL>"},
        {"2026-12-3100", "<NULL>", "<NULL>"},
        {"2026-02-30", "<NULL>", "<NULL>"},
        {"2026-00-10", "<NULL>", "<NULL>"},
        {"0000-00-00", "<NULL>", "<NULL>"},
        {"2026-08-31 24:00:00", "<NULL>", "<NULL>"},
        {"2026-08-31 23:59", "<NULL>", "<NULL>"},
        {"2026-08-31T23:59:59", "<NULL>", "<NULL>"},
        {" 2026-01-01", "<NULL>", "<NULL>"},
        {"31/08/2026", "<NULL>", "<NULL>"},
        {"", "<NULL>", "<NULL>"},
    };
    BasesDePrueba bases;
    bases.ejecuta(bases.plataforma(), "ALTER TABLE promociones MODIFY fecha_inicio VARCHAR(30) NULL, "
                                      "MODIFY fecha_limite VARCHAR(30) NULL");
    bases.ejecuta(bases.host(), "ALTER TABLE cupones MODIFY FinPromocion DATETIME NULL");
    for (qsizetype i = 0; i < casos.size(); ++i)
        bases.ejecuta(bases.plataforma(),
                      QStringLiteral("INSERT INTO promociones (id_promocion, tipo, fecha_inicio, fecha_limite) VALUES "
                                     "(%1, 'puntos', '%2', '%2')")
                          .arg(i + 1)
                          .arg(QString::fromUtf8(casos[i].fecha)));
    bases.ejecuta(bases.plataforma(), "INSERT INTO promociones (id_promocion, tipo) VALUES (99, 'puntos')");

    EntornoDePrueba t(bases);
    t.e.bAutomatico = true;
    clsPromociones(t.e).LeerPromociones();

    for (qsizetype i = 0; i < casos.size(); ++i) {
        SCOPED_TRACE(casos[i].fecha);
        EXPECT_EQ(bases.filas(
                      bases.host(),
                      QStringLiteral("SELECT InicioPromocion, FinPromocion FROM cupones WHERE IdRemoto=%1").arg(i + 1)),
                  (QList<QStringList>{{QString::fromUtf8(casos[i].inicio), QString::fromUtf8(casos[i].fin)}}));
    }
    EXPECT_EQ(bases.filas(bases.host(), "SELECT InicioPromocion, FinPromocion FROM cupones WHERE IdRemoto=99"),
              (QList<QStringList>{{"<NULL>", "<NULL>"}}));
}

} // namespace

// A ticket's time read by the quick path must be exactly what the general parser reads, and a text
// the general parser refuses stays refused.
TEST(HoraDeUnTicket, SeLeeComoLaLeeElAnalizadorGeneral) {
    const char* textos[] = {"07:05:03", "7:5:3", "7:5",    "07:05", "23:59:59", " 12:30:00 ", "24:00:00",
                            "12:60:00", "9:59:60", "1:2:3:4", "007:05:03", "12:30:5", "",       "12",
                            "12:",      "12:30:", "a:b",     "12:30:00.5", "-1:00:00", "12: 30:00", "١٢:٣٠:٠٠"};
    for (const char* texto : textos) {
        SCOPED_TRACE(texto);
        const QString t = QString::fromUtf8(texto).trimmed();
        QTime general = QTime::fromString(t, QStringLiteral("H:m:s"));
        if (!general.isValid())
            general = QTime::fromString(t, QStringLiteral("H:m"));
        const std::optional<QTime> hora = comunDeVentas::horaDe(hostlib::Valor(QString::fromUtf8(texto)));
        EXPECT_EQ(hora.has_value(), general.isValid());
        if (hora) {
            EXPECT_EQ(*hora, general);
        }
    }
    EXPECT_EQ(comunDeVentas::fechaHora(QDate(999, 1, 2), QTime(7, 5, 3)), QStringLiteral("0999-01-02 07:05:03"));
    EXPECT_EQ(comunDeVentas::fechaHora(QDate(2026, 12, 31), QTime(23, 59, 59)), QStringLiteral("2026-12-31 23:59:59"));
}
