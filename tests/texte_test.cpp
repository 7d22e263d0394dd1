// UTF-8 checks (the ASCII fast path against the byte-by-byte rules) and JSON
// strings written by hand against the JSON library's own.

#include <gtest/gtest.h>

#include <string>

#include "lib/base/json.hpp"
#include "lib/texte/casse.hpp"
#include "lib/texte/chaine_json.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {
namespace {

TEST(Utf8, SequencesInvalidesAChaquePosition) {
    struct Cas {
        std::string octets;
        bool valide;
    };
    const Cas cas[] = {
        {"é", true},           {"\xF0\x9F\x98\x80", true}, {"\xC3", false},          {"\xC0\x80", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\x80", false},        {"\xEF\xBF\xBD", true},
        {"\x7F", true},        {"\xE0\x9F\x80", false},    {"\xFF", false},
    };
    // Each case after ASCII runs of every length around the 8-byte step, and
    // before an ASCII tail.
    for (const auto& c : cas)
        for (std::size_t avant = 0; avant < 20; ++avant)
            for (std::size_t apres : {0, 1, 9}) {
                std::string s = std::string(avant, 'a') + c.octets + std::string(apres, 'b');
                EXPECT_EQ(utf8_valide(s), c.valide) << avant << " " << apres;
                if (c.valide) EXPECT_EQ(utf8_remplacer(s), s);
                else EXPECT_NE(utf8_remplacer(s).find("\xEF\xBF\xBD"), std::string::npos);
            }
    EXPECT_TRUE(utf8_valide(""));
    EXPECT_EQ(utf8_remplacer("ab\xFF" "cd\xC3"), "ab\xEF\xBF\xBD" "cd\xEF\xBF\xBD");
}

TEST(ChaineJson, CommeLaBibliotheque) {
    std::string tous;
    for (int c = 1; c < 0x80; ++c) tous += static_cast<char>(c);
    for (std::string texte : {std::string(), tous, std::string(41, 'x'), std::string("\0x", 2), std::string("é\"\\/\u2028😀 fin")}) {
        std::string ecrit;
        ajouter_chaine_json(ecrit, texte);
        EXPECT_EQ(ecrit, json_compact(JsonOrdonne(texte))) << texte;
    }
    // Each escape at every offset around the 16-byte blocks, after text
    // already in the output; a text of escapes only grows the output.
    for (std::string e : {std::string("\""), std::string("\\"), std::string("\n"), std::string(1, '\x01'), std::string("é")})
        for (std::size_t avant = 0; avant < 40; ++avant)
            for (std::size_t apres : {0, 5, 17}) {
                std::string texte = std::string(avant, 'a') + e + std::string(apres, 'b');
                std::string ecrit = "{\"x\":";
                ajouter_chaine_json(ecrit, texte);
                EXPECT_EQ(ecrit, "{\"x\":" + json_compact(JsonOrdonne(texte))) << avant << " " << apres;
            }
    std::string controles(5000, '\x1f');
    std::string ecrit;
    ajouter_chaine_json(ecrit, controles);
    EXPECT_EQ(ecrit, json_compact(JsonOrdonne(controles)));
}

// ASCII letters only: other bytes, UTF-8 included, must match exactly.
TEST(Casse, EgalAsciiSansCasse) {
    struct Cas {
        const char* a;
        const char* b;
        bool egal;
    };
    const Cas cas[] = {
        {"Content-Type", "content-type", true}, {"BODY.PEEK[]", "body.peek[]", true}, {"\\SEEN", "\\Seen", true},
        {"", "", true},          {"abc", "abcd", false},        {"@", "`", false},   {"[", "{", false},
        {"I", "\xc4\xb1", false}, {"\xc3\x89", "\xc3\xa9", false}, {"Jan", "jan", true},
    };
    for (const auto& c : cas) EXPECT_EQ(egal_ascii_sans_casse(c.a, c.b), c.egal) << c.a << " / " << c.b;
    EXPECT_EQ(minuscules_ascii("AbZ-\xc3\x89"), "abz-\xc3\x89");
}

}  // namespace
}  // namespace velquin
