// What a batch's store does with each kind of failure: only rows the server refused are set
// aside, each by its own halving; everything else (the statement's form refused, a lost link, a
// lock wait or a deadlock left after the retries) fails the batch with the server's first error,
// and so does a batch with more refused rows than a few stray ones.
#include <ApartaRechazos.h>

#include <gtest/gtest.h>

#include <QSet>

namespace {

enum class Falla { RechazoDeFila, RechazoDeForma, EnlacePerdido, EsperaDeCandado };

hostlib::Error errorDe(Falla f) {
    switch (f) {
    case Falla::RechazoDeFila:
    case Falla::RechazoDeForma:
        return hostlib::Error(QStringLiteral("Error al ejecutar: rechazada\nSentencia: INSERT"), true);
    case Falla::EnlacePerdido:
        return hostlib::Error(QStringLiteral("Lost connection to server during query"));
    case Falla::EsperaDeCandado:
        return hostlib::Error(QStringLiteral("Lock wait timeout exceeded; try restarting transaction"));
    }
    return hostlib::Error(QString());
}

struct Caso {
    const char* nombre;
    qsizetype filas;
    QSet<qsizetype> malas; // the rows whose presence makes the store fail
    Falla falla;
    bool fallaElLote;        // the original error comes out
    qsizetype guardadasAntes; // rows stored before that, or at the end when it does not fail
};

TEST(ApartaRechazos, CadaFallaHaceLoQueLeToca) {
    const QList<Caso> casos = {
        {"una fila rechazada", 100, {37}, Falla::RechazoDeFila, false, 99},
        {"diez sueltas en cien", 100, {0, 9, 18, 27, 36, 45, 54, 63, 72, 99}, Falla::RechazoDeFila, false, 90},
        {"once en cien paran", 100, {0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 99}, Falla::RechazoDeFila, true, -1},
        {"una en una", 1, {0}, Falla::RechazoDeFila, false, 0},
        {"la forma rechazada", 3, {0, 1, 2}, Falla::RechazoDeForma, true, 0},
        {"enlace perdido", 10, {4}, Falla::EnlacePerdido, true, 0},
        {"espera de candado", 10, {4}, Falla::EsperaDeCandado, true, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        QSet<qsizetype> guardadas;
        const auto guarda = [&](qsizetype desde, qsizetype hasta) {
            for (qsizetype i = desde; i < hasta; ++i)
                if (c.malas.contains(i))
                    throw errorDe(c.falla);
            for (qsizetype i = desde; i < hasta; ++i)
                guardadas.insert(i);
        };
        const auto forma = [&] {
            if (c.falla == Falla::RechazoDeForma)
                throw errorDe(c.falla);
        };
        if (c.fallaElLote) {
            EXPECT_THROW(ApartaRechazos::guarda(c.filas, guarda, forma), hostlib::Error);
            if (c.guardadasAntes >= 0) {
                EXPECT_EQ(guardadas.size(), c.guardadasAntes);
            }
            continue;
        }
        const QList<ApartaRechazos::Rechazo> rechazos = ApartaRechazos::guarda(c.filas, guarda, forma);
        QSet<qsizetype> apartadas;
        for (const auto& r : rechazos) {
            apartadas.insert(r.indice);
            EXPECT_TRUE(r.motivo.startsWith(QStringLiteral("Error al ejecutar: rechazada"))) << qPrintable(r.motivo);
        }
        EXPECT_EQ(apartadas, c.malas);
        EXPECT_EQ(guardadas.size(), c.guardadasAntes);
        for (qsizetype m : c.malas)
            EXPECT_FALSE(guardadas.contains(m));
    }
}

// The limit grows with the batch: 1% of it when that is more than ten.
TEST(ApartaRechazos, ElLimiteEsElUnoPorCientoEnLotesGrandes) {
    for (const auto& [malas, falla] : {std::pair{20, false}, std::pair{21, true}}) {
        SCOPED_TRACE(malas);
        const auto guarda = [&](qsizetype desde, qsizetype hasta) {
            for (qsizetype i = desde; i < hasta; ++i)
                if (i % 90 == 0 && i / 90 < malas)
                    throw errorDe(Falla::RechazoDeFila);
        };
        if (falla)
            EXPECT_THROW(ApartaRechazos::guarda(2000, guarda, [] {}), hostlib::Error);
        else
            EXPECT_EQ(ApartaRechazos::guarda(2000, guarda, [] {}).size(), malas);
    }
}

} // namespace
