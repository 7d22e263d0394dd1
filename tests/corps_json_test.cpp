// The JSON body of a page call.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/pont/corps_json.hpp"

namespace velquin {
namespace {

Resultat<Json> lire(const std::string& texte) {
    return lire_corps_json({reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()});
}

// The body as the transport hands it: in pieces, here of uneven sizes (1 to
// 7 bytes, then larger), so that tokens, escapes and UTF-8 sequences are cut
// across them.
Resultat<Json> lire_en_pieces(const std::string& texte) {
    std::size_t i = 0, n = 0;
    return lire_corps_json([&]() -> std::span<const std::uint8_t> {
        std::size_t taille = std::min(texte.size() - i, ++n < 64 ? n % 7 + 1 : 65536);
        std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(texte.data()) + i, taille);
        i += taille;
        return piece;
    });
}

std::string imbrique(int niveaux) {
    return R"({"event":"x","payload":)" + std::string(niveaux - 1, '[') + std::string(niveaux - 1, ']') + "}";
}

TEST(CorpsJson, VideMalFormeEtProfondeur) {
    EXPECT_EQ(*lire(""), Json::object());
    EXPECT_EQ(*lire_en_pieces(""), Json::object());
    EXPECT_EQ(lire("{").texte_erreur(), "Corps JSON illisible");
    EXPECT_EQ(*lire(R"({"chemin":"[[[{{{"})"), Json::parse(R"({"chemin":"[[[{{{"})"));
    EXPECT_FALSE(lire("{"));
    EXPECT_FALSE(lire("\xff\xfe"));
    // Nesting is bounded: a deep body would overflow the stack of the
    // steps that copy or write values.
    EXPECT_TRUE(lire(imbrique(kProfondeurCorpsMax)));
    EXPECT_FALSE(lire(imbrique(kProfondeurCorpsMax + 1)));
    EXPECT_FALSE(lire(imbrique(200000)));
}

// Each value with its kind: the readers of arguments tell floats from
// integers (signed and unsigned integers read and print alike); long
// strings by their size and ends.
std::string signature(const Json& j) {
    if (j.is_object()) {
        std::string s = "{";
        for (const auto& [cle, valeur] : j.items()) s += cle + "=" + signature(valeur) + ",";
        return s + "}";
    }
    if (j.is_array()) {
        std::string s = "[";
        for (const auto& valeur : j) s += signature(valeur) + ",";
        return s + "]";
    }
    if (j.is_number_float()) return "f" + j.dump();
    if (j.is_number()) return "i" + j.dump();
    if (j.is_string() && j.get_ref<const std::string&>().size() > 64) {
        const auto& t = j.get_ref<const std::string&>();
        return std::to_string(t.size()) + t.substr(0, 8) + t.substr(t.size() - 8);
    }
    return j.dump();
}

// Whatever a body holds, whole or cut in pieces, small or large, the value
// (types included) or the refusal is the JSON library's.
TEST(CorpsJson, LusCommeLaBibliotheque) {
    const std::string remplissage(300 * 1024, 'x');
    const std::string cas[] = {
        "0", "-0", "-5", "7", "18446744073709551615", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", "1.5", "-0.0", "1e2", "1E-2", "1e400", "true", "null", "[]", "{}",
        R"("\u00e9\ud83d\ude00 \" \\ \/ \b\f\n\r\t")", R"("\ud800")", R"("\udc00x")", R"("\ud800\u0041")",
        "\"\xff\"", "\"\x01\"", "[1,2,{\"a\":[null]}]", "01", "1.", "+1", "[1,]", "nan",
    };
    for (const std::string& valeur : cas) {
        for (const std::string& texte : {R"({"v":)" + valeur + "}", R"({"v":)" + valeur + R"(,"p":")" + remplissage + "\"}",
                                         R"({"v":1,"v":)" + valeur + R"(,"p":")" + remplissage + "\"}",
                                         "\xef\xbb\xbf[" + valeur + ",\"" + remplissage + "\"]"}) {
            Json attendu = Json::parse(texte, nullptr, false);
            for (const auto& lu : {lire(texte), lire_en_pieces(texte)}) {
                if (attendu.is_discarded()) {
                    EXPECT_FALSE(lu) << valeur;
                } else {
                    ASSERT_TRUE(lu) << valeur;
                    EXPECT_EQ(signature(*lu), signature(attendu)) << valeur;
                }
            }
        }
    }
    EXPECT_TRUE(lire(imbrique(kProfondeurCorpsMax) + std::string(300 * 1024, ' ')));
    EXPECT_FALSE(lire(imbrique(kProfondeurCorpsMax + 1) + std::string(300 * 1024, ' ')));
    // A body cut short is refused.
    for (const char* fin : {"", "\\", "x\\", "\\u00", "\xc3"}) {
        const std::string coupe = R"({"p":")" + remplissage + fin;
        EXPECT_FALSE(lire(coupe)) << fin;
        EXPECT_FALSE(lire_en_pieces(coupe)) << fin;
    }
}

}  // namespace
}  // namespace velquin
