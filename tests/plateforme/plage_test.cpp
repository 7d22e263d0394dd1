// The Range header of local-file requests.

#include <gtest/gtest.h>

#include "plateforme/base/plage.hpp"

namespace velquin::plateforme {
namespace {

TEST(Plage, FormesDuEnTete) {
    struct Cas {
        const char* entete;
        std::int64_t taille;
        std::optional<Plage> attendue;
    };
    const Cas cas[] = {
        {"bytes=0-99", 1000, Plage{0, 99}},
        {"bytes=100-", 1000, Plage{100, 999}},
        {"bytes=-100", 1000, Plage{900, 999}},
        {"bytes=-5000", 1000, Plage{0, 999}},      // suffix longer than the file
        {"bytes=900-5000", 1000, Plage{900, 999}}, // end past the file
        {"bytes=999-999", 1000, Plage{999, 999}},
        {"bytes=1000-", 1000, std::nullopt},       // start past the end
        {"bytes=50-10", 1000, std::nullopt},
        {"bytes=0-1,5-9", 1000, std::nullopt},     // several ranges
        // A number that does not read counts as absent.
        {"bytes=a-9", 1000, Plage{991, 999}},
        {"bytes=0-9x", 1000, Plage{0, 999}},
        {"bytes=-", 1000, std::nullopt},
        {"bytes=09", 1000, std::nullopt},
        {"items=0-9", 1000, std::nullopt},
        {"", 1000, std::nullopt},
        {"bytes=0-9", 0, std::nullopt},            // empty file
        {"bytes=0-9999999999999999999", 1000, Plage{0, 999}},  // too many digits
        {"bytes=9999999999999999999-", 1000, std::nullopt},
    };
    for (const auto& c : cas) EXPECT_EQ(lire_plage(c.entete, c.taille), c.attendue) << c.entete << " / " << c.taille;
}

}  // namespace
}  // namespace velquin::plateforme
