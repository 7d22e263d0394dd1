// The JSON body of a page call.

#include <gtest/gtest.h>

#include <string>

#include "plateforme/base/corps_json.hpp"

namespace velquin::plateforme {
namespace {

std::optional<Json> lire(const std::string& texte) {
    return lire_corps_json({reinterpret_cast<const std::uint8_t*>(texte.data()), texte.size()});
}

std::string imbrique(int niveaux) {
    return R"({"event":"x","payload":)" + std::string(niveaux - 1, '[') + std::string(niveaux - 1, ']') + "}";
}

TEST(CorpsJson, VideMalFormeEtProfondeur) {
    EXPECT_EQ(lire(""), Json::object());
    EXPECT_EQ(lire(R"({"chemin":"[[[{{{"})"), Json::parse(R"({"chemin":"[[[{{{"})"));
    EXPECT_FALSE(lire("{"));
    EXPECT_FALSE(lire("\xff\xfe"));
    // Nesting is bounded: a deep body would overflow the stack of the
    // steps that copy or write values.
    EXPECT_TRUE(lire(imbrique(kProfondeurCorpsMax)));
    EXPECT_FALSE(lire(imbrique(kProfondeurCorpsMax + 1)));
    EXPECT_FALSE(lire(imbrique(200000)));
}

}  // namespace
}  // namespace velquin::plateforme
