// A chain whose branches all run their nightly "/c /v /p" at the same minute against one platform:
// every run ends on its own with success, and every movement of every branch is on the platform
// exactly once, the adjustments as well as the tickets.
#include "ProgramaDePrueba.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <memory>

namespace {

constexpr int kSucursales = 12;

struct Sucursal {
    BasesDePrueba bases;
    CarpetaDePrograma carpeta{bases};
};

TEST(Cadena, TodasLasSucursalesALaVezSinFallasNiDobles) {
    BasesDePrueba plataforma; // its platform database is the chain's
    plataforma.ejecuta(plataforma.plataforma(), "insert into clientes (id_cliente, Nombre) values (7, 'ANA'), "
                                                "(8, 'LUIS'); insert into promociones (id_promocion, codigo, tipo) "
                                                "values (1, 'navidad', 'puntos')");
    std::vector<std::unique_ptr<Sucursal>> sucursales;
    QStringList esperadas;
    for (int n = 0; n < kSucursales; ++n) {
        auto s = std::make_unique<Sucursal>();
        s->carpeta.lib.EscribeIni(CarpetaDePrograma::kRemota, QStringLiteral("Base de datos"),
                                  plataforma.plataforma(), s->carpeta.ini());
        // Each branch numbers its own tickets: the same numbers, customers and days everywhere,
        // told apart by the minute of the sale.
        const QString hora = QStringLiteral("10:%1:00").arg(n, 2, 10, QLatin1Char('0'));
        s->bases.ejecuta(s->bases.host(),
                         QStringLiteral("replace into configura (Dato, Valor, Tipo) values ('UFS_Quirolan', "
                                        "date_format(curdate() - interval 3 day, '%Y-%m-%d'), 'F');"
                                        "insert into tickets (Venta, Fecha, Hora, Cliente, Total, Usuario, Puntos, "
                                        "PuntosUsados) values (1001, curdate() - interval 1 day, '%1', '7', 100, "
                                        "'CAJA', 10, 0), (1002, curdate() - interval 1 day, '%1', '8', 50, 'CAJA', "
                                        "5, 2);"
                                        "insert into edoctapuntos (Clave, Concepto, Fecha, Hora, Entrada, Salida, "
                                        "Usuario, Ticket) values ('7', 'CORTESIA SUCURSAL %2', curdate() - interval "
                                        "1 day, '%1', 3, 0, 'GERENTE', 0)")
                             .arg(hora)
                             .arg(n));
        esperadas << QStringLiteral("7|1001|ABONO|%1").arg(hora) << QStringLiteral("8|1002|ABONO|%1").arg(hora)
                  << QStringLiteral("8|1002|CARGO|%1").arg(hora) << QStringLiteral("7||ABONO|%1").arg(hora);
        sucursales.push_back(std::move(s));
    }
    esperadas.sort();

    const auto enPlataforma = [&] {
        QStringList filas;
        for (const QStringList& f :
             plataforma.filas(plataforma.plataforma(),
                              "select id_cliente, Ticket, operacion, time_format(Fecha, '%H:%i:%s') from log_saldos"))
            filas << f.join(u'|');
        filas.sort();
        return filas;
    };

    for (int ronda = 1; ronda <= 2; ++ronda) {
        SCOPED_TRACE(ronda);
        std::vector<std::unique_ptr<QProcess>> corridas;
        for (auto& s : sucursales)
            corridas.push_back(s->carpeta.inicia({QStringLiteral("/c"), QStringLiteral("/v"), QStringLiteral("/p")}));
        for (size_t i = 0; i < corridas.size(); ++i) {
            ASSERT_TRUE(corridas[i]->waitForFinished(240000));
            EXPECT_EQ(corridas[i]->exitCode(), 0)
                << "sucursal " << i << ":\n"
                << CarpetaDePrograma::texto(sucursales[i]->carpeta.rutaLog()).toStdString();
        }
        EXPECT_EQ(enPlataforma(), esperadas);
    }
}

} // namespace
