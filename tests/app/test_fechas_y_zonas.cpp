// The real executable on machines set up as real ones are: a time zone with daylight saving, and
// locales whose month abbreviations are nothing like Spanish or English ones.
#include "ProgramaDePrueba.h"

#include <Fechas.h>
#include <VariableDeEntorno.h>

#include <gtest/gtest.h>

namespace {

class FechasYZonas : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QString host(const QString& sql) const { return bases.valor(bases.host(), sql); }
    QString plataforma(const QString& sql) const { return bases.valor(bases.plataforma(), sql); }
};

// 02:30 on 8 March 2026 does not exist in Tijuana (the clocks go from 02:00 to 03:00), and 01:30
// on 1 November happens twice. Customers, promotions and a platform bonus at those moments go
// through the three routine jobs unchanged, and the bonus is posted once and never sent back.
TEST_F(FechasYZonas, RoutineJobsUnderDaylightSavingKeepDateTimesAsStored) {
    bases.ejecuta(bases.plataforma(),
                  "ALTER TABLE clientes MODIFY fecha_registro DATETIME NULL;"
                  "ALTER TABLE promociones MODIFY fecha_inicio DATETIME NULL, MODIFY fecha_limite DATETIME NULL;"
                  "INSERT INTO clientes (id_cliente, Nombre, Apellidos, fecha_registro) VALUES "
                  "(1, 'Ana', 'Ruiz', '2026-03-08 02:30:00'), (2, 'Luis', 'Paz', '2026-11-01 01:30:00');"
                  "INSERT INTO promociones (id_promocion, codigo, tipo, puntos, fecha_inicio, fecha_limite) VALUES "
                  "(7, 'VERANO', 'puntos', '2X', '2026-03-08 02:30:00', '2026-11-01 01:30:00');"
                  "INSERT INTO log_saldos (id_cliente, operacion, puntos, Fecha, razon, Adicional) VALUES "
                  "(1, 'ABONO', 50, '2026-03-08 02:30:00', 'BONO DE BIENVENIDA', 1)");
    bases.ejecuta(bases.host(), "ALTER TABLE clientes MODIFY FechaRegistro DATETIME NULL;"
                                "ALTER TABLE cupones MODIFY InicioPromocion DATETIME NULL, "
                                "MODIFY FinPromocion DATETIME NULL");

    const VariableDeEntorno zona("TZ", "America/Tijuana");
    ASSERT_FALSE(QDateTime(QDate(2026, 3, 8), QTime(2, 30)).isValid()) << "the zone is not in force";
    for (const QStringList& argumentos : {QStringList{"/c", "/v", "/p"}, QStringList{"/v"}}) {
        const Corrida c = programa.corre(argumentos);
        ASSERT_EQ(c.codigo, 0) << c.errores.toStdString() << c.log.toStdString();
    }

    const QString formato = QStringLiteral("DATE_FORMAT(%1, '%Y-%m-%d %H:%i:%s')");
    EXPECT_EQ(
        bases.filas(bases.host(),
                    QStringLiteral("SELECT Clave, %1 FROM clientes ORDER BY Clave").arg(formato.arg("FechaRegistro"))),
        (QList<QStringList>{{"1", "2026-03-08 02:30:00"}, {"2", "2026-11-01 01:30:00"}}));
    EXPECT_EQ(bases.filas(bases.host(), QStringLiteral("SELECT IdRemoto, %1, %2 FROM cupones")
                                            .arg(formato.arg("InicioPromocion"), formato.arg("FinPromocion"))),
              (QList<QStringList>{{"7", "2026-03-08 02:30:00", "2026-11-01 01:30:00"}}));
    EXPECT_EQ(bases.filas(bases.host(), "SELECT Clave, Concepto, DATE_FORMAT(Fecha, '%Y-%m-%d'), Hora, Entrada, "
                                        "Usuario FROM edoctapuntos"),
              (QList<QStringList>{{"1", "BONO DE BIENVENIDA", "2026-03-08", "02:30:00", "50.00", "PLUGIN"}}));
    EXPECT_EQ(host("SELECT Puntos FROM clientes WHERE Clave='1'"), "50.00");
    // The bonus came from the platform: it is not sent back as an adjustment.
    EXPECT_EQ(plataforma("SELECT COUNT(*) FROM log_saldos"), "1");
}

// The first start writes the sales marker with the month as the machine's locale abbreviates it;
// the upload reads it back on that machine and on one with another locale.
TEST_F(FechasYZonas, MarkerWrittenUnderEachLocaleReadsBack) {
    const QDate dia = QDate::currentDate().addDays(-365);
    for (const char* nombre : {"zh_CN.UTF-8", "ja_JP.UTF-8", "ko_KR.UTF-8", "ca_ES.UTF-8", "es_MX.UTF-8"}) {
        SCOPED_TRACE(nombre);
        bases.ejecuta(bases.host(), "DELETE FROM configura WHERE Dato='UFS_Quirolan'");
        {
            const VariableDeEntorno locale("LC_ALL", nombre);
            const Corrida c = programa.corre({QStringLiteral("/v")});
            EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
        }
        EXPECT_EQ(host("SELECT Valor FROM configura WHERE Dato='UFS_Quirolan'").toStdString(),
                  hostlib::Fechas::formatoMarcador(dia, QLocale(QString::fromLatin1(nombre))).toStdString());
        const VariableDeEntorno otro("LC_ALL", "C.UTF-8");
        QFile::remove(programa.rutaLog());
        const Corrida c = programa.corre({QStringLiteral("/v")});
        EXPECT_EQ(c.codigo, 0) << c.errores.toStdString();
        EXPECT_TRUE(c.log.contains(QStringLiteral("tickets: leídos 0; el marcador UFS_Quirolan se queda en %1")
                                       .arg(dia.toString(Qt::ISODate))))
            << c.log.toStdString();
    }
}

} // namespace
