// "--abandona-fila" and "--retoma-fila" from the real executable: the settings file gains or loses
// one line of the section "Filas abandonadas" and keeps everything else (the enciphered password
// above all), the log names the administrator's act, and no database is opened.
#include "ProgramaDePrueba.h"

#include <QRegularExpression>

namespace {

const QString kSeccion = QStringLiteral("Filas abandonadas");

class AbandonoDeFilaTest : public ::testing::Test {
protected:
    BasesDePrueba bases;
    CarpetaDePrograma programa{bases};

    QByteArray bytes() const {
        QFile f(programa.ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The settings file without the section of given-up rows.
    QByteArray sinFilas() const {
        QByteArray r;
        bool dentro = false;
        for (const QByteArray& linea : bytes().split('\n')) {
            if (linea.startsWith('['))
                dentro = linea.trimmed() == "[" + kSeccion.toUtf8() + "]";
            if (!dentro)
                r += linea + '\n';
        }
        return r.trimmed();
    }
    QString abandonada(const QString& clave) const { return programa.lib.LeeIni(kSeccion, clave, programa.ini()); }
    // The log's lines after the first `desde`.
    QString logDesde(qsizetype desde) const { return programa.log().mid(desde); }
};

TEST_F(AbandonoDeFilaTest, AbandonaYRetomaUnaFilaSinTocarNadaMasNiAbrirUnaBase) {
    // A first run enciphers the settings; what follows must leave them as they are.
    ASSERT_EQ(programa.corre({QStringLiteral("/c")}).codigo, 0);
    const QByteArray antes = sinFilas();
    const QString password =
        programa.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), programa.ini());
    ASSERT_TRUE(password.startsWith(QStringLiteral("ENC1:")));
    const auto nadaMasCambio = [&] {
        EXPECT_EQ(sinFilas(), antes);
        EXPECT_EQ(programa.lib.LeeIni(CarpetaDePrograma::kRemota, QStringLiteral("Password"), programa.ini()),
                  password);
    };
    // Without a server the databases cannot open: had either been tried, the log would say so.
    programa.lib.EscribeIni(CarpetaDePrograma::kMC, QStringLiteral("MySQLServer"), QStringLiteral("192.0.2.1"),
                            programa.mcIni());

    qsizetype desde = programa.log().size();
    const Corrida abandona =
        programa.corre({QStringLiteral("--abandona-fila"), QStringLiteral("tickets"), QStringLiteral("Venta 1001")});
    EXPECT_EQ(abandona.codigo, 0) << abandona.errores.toStdString();
    EXPECT_TRUE(abandona.salida.startsWith(QStringLiteral("Fila abandonada: tickets (Venta 1001).")))
        << abandona.salida.toStdString();
    const QString cuando = abandonada(QStringLiteral("tickets Venta 1001"));
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(cuando).hasMatch())
        << cuando.toStdString();
    EXPECT_TRUE(logDesde(desde).contains(QStringLiteral("Fila abandonada por el administrador: tickets (Venta 1001)")))
        << logDesde(desde).toStdString();
    EXPECT_FALSE(logDesde(desde).contains(QStringLiteral("base de datos"))) << logDesde(desde).toStdString();
    nadaMasCambio();

    // Given up twice, the first time stays.
    const Corrida otraVez =
        programa.corre({QStringLiteral("--abandona-fila"), QStringLiteral("tickets"), QStringLiteral("Venta 1001")});
    EXPECT_EQ(otraVez.codigo, 0);
    EXPECT_TRUE(otraVez.salida.contains(QStringLiteral("ya estaba abandonada desde ") + cuando))
        << otraVez.salida.toStdString();
    EXPECT_EQ(abandonada(QStringLiteral("tickets Venta 1001")), cuando);

    desde = programa.log().size();
    const Corrida retoma =
        programa.corre({QStringLiteral("--retoma-fila"), QStringLiteral("tickets"), QStringLiteral("Venta 1001")});
    EXPECT_EQ(retoma.codigo, 0) << retoma.errores.toStdString();
    EXPECT_TRUE(abandonada(QStringLiteral("tickets Venta 1001")).isEmpty());
    EXPECT_TRUE(logDesde(desde).contains(QStringLiteral("Fila retomada por el administrador: tickets (Venta 1001)")))
        << logDesde(desde).toStdString();
    nadaMasCambio();

    // A row that was never given up: most likely a typo, which must not look done.
    const Corrida nunca =
        programa.corre({QStringLiteral("--retoma-fila"), QStringLiteral("tickets"), QStringLiteral("Venta 1001")});
    EXPECT_EQ(nunca.codigo, 1);
    EXPECT_TRUE(nunca.errores.contains(QStringLiteral("no estaba abandonada"))) << nunca.errores.toStdString();
}

TEST_F(AbandonoDeFilaTest, SinSuTablaYSuLlaveEsUnErrorDeUso) {
    const QByteArray antes = bytes();
    const QList<QStringList> casos = {
        {QStringLiteral("--abandona-fila")},
        {QStringLiteral("--abandona-fila"), QStringLiteral("tickets")},
        {QStringLiteral("--retoma-fila"), QStringLiteral("tickets")},
        {QStringLiteral("--abandona-fila"), QString(), QStringLiteral("Venta 1001")},
        {QStringLiteral("--abandona-fila"), QStringLiteral("tickets"), QString()},
        {QStringLiteral("--abandona-fila"), QStringLiteral("--carpeta"), QStringLiteral("x")},
        // The key not quoted, or a switch beside it: the row would be another one.
        {QStringLiteral("--abandona-fila"), QStringLiteral("tickets"), QStringLiteral("Venta"), QStringLiteral("1001")},
        {QStringLiteral("--abandona-fila"), QStringLiteral("tickets"), QStringLiteral("Venta 1001"),
         QStringLiteral("/c")},
    };
    for (const QStringList& argumentos : casos) {
        SCOPED_TRACE(argumentos.join(u'|').toStdString());
        const Corrida c = programa.corre(argumentos);
        EXPECT_EQ(c.codigo, 2) << c.errores.toStdString();
        EXPECT_TRUE(c.errores.contains(QStringLiteral("fila"))) << c.errores.toStdString();
        EXPECT_EQ(bytes(), antes);
        EXPECT_TRUE(c.log.isEmpty()) << c.log.toStdString();
    }
}

} // namespace
