// What a text column keeps of a text, as a server without strict mode stores it.
#include <TextoDeColumna.h>

#include <ImprimeTextos.h>

#include <QList>

#include <gtest/gtest.h>

namespace {

// A largo of 0 means no width limit, since those cases keep the whole text; juego is the character
// set's name.
struct Caso {
    const char* que;
    QString texto;
    const char* juego;
    qint64 largo;
    QString guardado;
};

TEST(TextoDeColumna, CadaCaracterQueElJuegoNoTieneEsUnSignoYElLargoCuentaCaracteres) {
    // Width counts characters, not UTF-16 units: "ab🎁cd" at width 3 keeps the two-unit emoji
    // whole; in latin1 at width 4 the cut comes first, giving "ab🎁c", and only then does the emoji
    // become "?".
    const QList<Caso> casos = {
        {"latin1 holds Spanish and Windows-1252's extras", QStringLiteral("Año ñÜ € “x” Š"), "latin1", 0,
         QStringLiteral("Año ñÜ € “x” Š")},
        {"one ? per character, an emoji included", QStringLiteral("BONO Ő 🎁 Μ"), "latin1", 0,
         QStringLiteral("BONO ? ? ?")},
        {"utf8mb3 lacks only what lies beyond the BMP", QStringLiteral("Ő🎁Μ"), "utf8mb3", 0, QStringLiteral("Ő?Μ")},
        {"utf8mb4 holds everything", QStringLiteral("Ő🎁Μ"), "utf8mb4", 0, QStringLiteral("Ő🎁Μ")},
        {"cut to the width in characters, never half an emoji", QStringLiteral("ab🎁cd"), "utf8mb4", 3,
         QStringLiteral("ab🎁")},
        {"cut, then the emoji as one ?", QStringLiteral("ab🎁cd"), "latin1", 4, QStringLiteral("ab?c")},
        {"a lone surrogate is one character the set lacks", QString(QChar(0xD83C)) + u'x', "latin1", 0,
         QStringLiteral("?x")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        EXPECT_EQ(hostlib::textoQueCabe(c.texto, QString::fromLatin1(c.juego), c.largo), c.guardado);
    }
}

} // namespace
