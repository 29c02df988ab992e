// Date-times go from one database to the other as stored, whatever the machine's time zone:
// under a zone with daylight saving, a value in the hour that the change to summer time skips
// (and one in the hour that the change back repeats) reads and writes back unchanged.
#include <BasesDD.h>
#include <BasesDePrueba.h>
#include <VariableDeEntorno.h>

#include <gtest/gtest.h>

using namespace hostlib;

namespace {

std::string s(const QString& t) {
    return t.toStdString();
}

TEST(HorarioDeVerano, DateTimesReadAndWriteAsStored) {
    const VariableDeEntorno zona("TZ", "America/Tijuana");
    // The zone is in force: 02:30 on 8 March 2026 does not exist there.
    ASSERT_FALSE(QDateTime(QDate(2026, 3, 8), QTime(2, 30)).isValid());

    BasesDePrueba bases;
    bases.ejecuta(bases.host(), "CREATE TABLE momentos (Id INT AUTO_INCREMENT PRIMARY KEY, Origen DATETIME NULL, "
                                "Copia DATETIME NULL, EnLote DATETIME NULL)");
    const QStringList casos = {
        QStringLiteral("2026-03-08 02:30:00"), // skipped by the change to summer time
        QStringLiteral("2026-03-08 02:00:00"), QStringLiteral("2026-03-08 02:59:59"),
        QStringLiteral("2026-11-01 01:30:00"), // repeated by the change back
        QStringLiteral("2026-07-04 12:00:00"),
    };
    for (const QString& caso : casos)
        bases.ejecuta(bases.host(), QStringLiteral("INSERT INTO momentos (Origen) VALUES ('%1')").arg(caso));

    BasesDD bdd;
    bases.configura(bdd, bases.host());
    std::unique_ptr<Conexion> cnn;
    ASSERT_TRUE(bdd.AbrirBdD(cnn, bases.host())) << s(bdd.ultimoError());
    std::unique_ptr<Recordset> rs, nuevo;
    ASSERT_TRUE(bdd.AbrirTabla(rs, *cnn, QStringLiteral("momentos order by Id")));
    QList<QList<Valor>> lote;
    for (const QString& caso : casos) {
        SCOPED_TRACE(s(caso));
        ASSERT_FALSE(rs->Eof());
        const Valor leido = rs->Campo(QStringLiteral("Origen"));
        EXPECT_EQ(leido.tipo(), Valor::Tipo::FechaHora);
        EXPECT_EQ(s(leido.texto()), s(caso));
        EXPECT_EQ(s(leido.aFechaHora().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))), s(caso));
        EXPECT_EQ(s(leido.aFecha().toString(Qt::ISODate)), s(caso.left(10)));
        EXPECT_EQ(s(leido.aHora().toString(Qt::ISODate)), s(caso.mid(11)));
        EXPECT_EQ(leido, Valor(Valor(caso).aFechaHora())) << "the same moment, read from its text";

        bdd.AbrirTabla(nuevo, *cnn, QStringLiteral("momentos where 1=0"));
        nuevo->AddNew();
        nuevo->Asigna(QStringLiteral("Copia"), leido);
        nuevo->Update();
        lote.append({leido});
        rs->MoveNext();
    }
    cnn->insertaFilas(QStringLiteral("momentos"), {QStringLiteral("EnLote")}, lote);

    for (const char* columna : {"Copia", "EnLote"}) {
        QStringList escritos;
        for (const QStringList& fila :
             bases.filas(bases.host(), QStringLiteral("SELECT DATE_FORMAT(%1, '%Y-%m-%d %H:%i:%s') FROM momentos "
                                                      "WHERE %1 IS NOT NULL ORDER BY Id")
                                           .arg(QString::fromLatin1(columna))))
            escritos << fila.value(0);
        EXPECT_EQ(escritos, casos) << columna;
    }
}

} // namespace
