// Reading the login terminal's output: cleaning, the address and the prompt.

#include <gtest/gtest.h>

#include "lib/moteur/texte_terminal.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {
namespace {

// Each case pairs an input with the text left after cleaning. CR LF becomes a newline and a lone
// CR vanishes. OSC runs end at BEL or ESC backslash, CSI runs end at their final byte, and an
// unfinished sequence drops the rest.
TEST(NettoyerTerminal, Table) {
    struct Cas {
        std::string entree, sortie;
    } cas[] = {
        {"a\r\nb\r", "a\nb"},
        {"fin\x1b", "fin"},
        {"\x1b]0;titre\x07reste", "reste"},
        {"\x1b]8;;https://lien\x1b\\texte\x1b]8;;\x1b\\", "texte"},
        {"\x1b]0;titre sans fin", ""},
        {"\x1b]0;t\x1b\xc3\xa9suite", "suite"},  // ESC and the one character after it, é whole
        {"\x1b[1m\x1b[38;5;214mgras\x1b[0m", "gras"},
        {"\x1b[?25l\x1b[2Kx", "x"},
        {"\x1b[12;3", ""},
        {"\x1b[é1~après", "après"},
        {"\x1b" "7a\x1b" "8b", "ab"},
        {"\x1b\xc3\xa9x", "x"},
        {"\x1b\x1b[31mrouge", "[31mrouge"},
        {"« code » → ok", "« code » → ok"},
    };
    for (const auto& c : cas) EXPECT_EQ(nettoyer_terminal(c.entree), c.sortie) << c.entree;
}

TEST(AdresseConnexion, PremierMotHttpsAssezLong) {
    const std::string longue = "https://claude.ai/oauth/authorize?client_id=1";
    ASSERT_GE(longue.size(), 31u);
    EXPECT_EQ(adresse_connexion("Ouvre " + longue + "\nfin"), longue);
    EXPECT_EQ(adresse_connexion(longue), longue);
    // 30 bytes is too short; a later, longer one is taken.
    EXPECT_EQ(adresse_connexion("https://claude.ai/a/b/c/d/e/fg " + longue), longue);
    EXPECT_EQ(adresse_connexion("https://claude.ai/a/b/c/d/e/fgh"), "https://claude.ai/a/b/c/d/e/fgh");
    // Unicode white space separates words too.
    EXPECT_EQ(adresse_connexion("lien\u00a0" + longue + "\u3000suite"), longue);
    EXPECT_EQ(adresse_connexion("http://claude.ai/oauth/authorize?client_id=1"), std::nullopt);
    EXPECT_EQ(adresse_connexion("voir:" + longue), std::nullopt);
    EXPECT_EQ(adresse_connexion(""), std::nullopt);
}

// "code" matches in any case and anywhere, even inside AUTHCODE, but not when its letters are
// split up.
TEST(DemandeCode, TouteCasseMemeDansUnMot) {
    EXPECT_TRUE(demande_code("Paste code here"));
    EXPECT_TRUE(demande_code("AUTHCODE:"));
    EXPECT_TRUE(demande_code("Le CoDe"));
    EXPECT_FALSE(demande_code("c o d e, cod, ode"));
}

// ASCII and Unicode spaces, such as no-break, em and ideographic spaces, are removed from both
// ends only. Inner spaces and multibyte letters stay.
TEST(Rogner, EspacesUnicode) {
    EXPECT_EQ(rogner("  ABC-123 \n"), "ABC-123");
    EXPECT_EQ(rogner("\u00a0\u2003a b\u3000\t"), "a b");
    EXPECT_EQ(rogner(" \n "), "");
    EXPECT_EQ(rogner("é"), "é");
}

}  // namespace
}  // namespace velquin
