#pragma once
// The one home-and-bridge fixture: a temporary HOME and resource folder,
// and a bridge built inside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support.hpp"

namespace velquin::test {

// The error answered for a post style name that is not letters, digits and dashes.
inline const std::string kNomSkill = "Nom de skill : lettres, chiffres et tirets seulement (ex. story-promo).";

struct Espace {
    DossierTemporaire home, ressources;
    Variable variable_home{"HOME", home.chemin().string()};
    // Declared after HOME is set: the bridge is built inside the test's home.
    Pont pont{std::make_shared<ApplicationTest>(home / "donnees", ressources.chemin())};

    std::filesystem::path marques() const { return home / "Documents/Pelmora/marques"; }
    // An enterprise's backups folder.
    std::filesystem::path sauvegardes(const std::string& slug) const {
        return home / "Documents" / "Pelmora" / "Sauvegardes" / slug;
    }
    // Where the test's stand-in programs go.
    std::filesystem::path bin() const { return home / ".local/bin"; }
    Reponse appeler(const std::string& c, const Json& j = Json::object()) { return pont.appeler(c, j); }
};

// The same, as a GoogleTest fixture.
class EspaceTest : public ::testing::Test, public Espace {};

}  // namespace velquin::test
