/*
 * Measures how many statements the sales job sends to each database for three batches of a
 * thousand rows each: bonuses on the platform, point adjustments on the host and tickets on the
 * host. Each measurement empties the movement tables, sets the same marker, loads one batch,
 * resets the statement counters and runs the job. It then prints a line starting "MEDIDA" with
 * both counts and asserts nothing.
 */
#include "FixtureVentas.h"

#include <Conexion.h>
#include <iostream>

namespace {

class VentasMedida : public FixtureVentas {
protected:
    // The seed's first two characters pick the database: "P:" means the platform and anything else
    // means the host. mid(2) drops that prefix before the seed runs. The counters are reset after
    // seeding, so only the job's own statements are counted.
    void mide(const char* que, const QString& semilla) {
        bases.ejecuta(host(), QStringLiteral("delete from edoctapuntos; delete from tickets"));
        bases.ejecuta(plataforma(), QStringLiteral("delete from log_saldos"));
        ponMarcador(QStringLiteral("2026-12-01"));
        bases.ejecuta(semilla.startsWith("P:") ? plataforma() : host(), semilla.mid(2));
        hostlib::Conexion::reiniciaCuentas();
        corre();
        std::cout << "MEDIDA " << que << " host=" << hostlib::Conexion::sentenciasEnviadas(host())
                  << " plataforma=" << hostlib::Conexion::sentenciasEnviadas(plataforma()) << std::endl;
    }
};

TEST_F(VentasMedida, Cuentas) {
    const int n = 1000;
    QStringList cl, bonos, ajustes, tickets;
    for (int i = 1; i <= n; ++i) {
        cl << QStringLiteral("('%1','X',0)").arg(i);
        // Minutes come from i/60%60 and seconds from i%60, both zero-padded. For example, i=125
        // gives 08:02:05, so every bonus from 1 to 1000 has its own time between 08:00:01 and
        // 08:16:40.
        bonos << QStringLiteral("(%1,'abono',5,'2026-12-10 08:%2:%3','BONO %1',1)").arg(i).arg(i / 60 % 60, 2, 10, QChar('0')).arg(i % 60, 2, 10, QChar('0'));
        ajustes << QStringLiteral("('%1','AJUSTE %1','2026-12-10','09:00:00',3,0,'ANA',0)").arg(i);
        // PuntosUsados alternates between 0 and 1 with i%2, and every third ticket carries coupon
        // 7, which the cupones insert below creates.
        tickets << QStringLiteral("(%1,'2026-12-10','10:00:00','%1',100,'ANA',5,%2,%3)").arg(i).arg(i % 2).arg(i % 3 == 0 ? 7 : 0);
    }
    bases.ejecuta(host(), "insert into clientes (Clave,Nombre,Puntos) values " + cl.join(','));
    bases.ejecuta(host(), "insert into cupones (Id,Codigo) values (7,'DOBLE')");
    mide("bonos", "P:insert into log_saldos (id_cliente,operacion,puntos,Fecha,razon,Adicional) values " + bonos.join(','));
    mide("ajustes", "H:insert into edoctapuntos (Clave,Concepto,Fecha,Hora,Entrada,Salida,Usuario,Ticket) values " + ajustes.join(','));
    mide("tickets", "H:insert into tickets (Venta,Fecha,Hora,Cliente,Total,Usuario,Puntos,PuntosUsados,CpnId) values " + tickets.join(','));
}

} // namespace
