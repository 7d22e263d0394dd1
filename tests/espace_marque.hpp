#pragma once
// A temporary home and resource folder, and a bridge over them.

#include <filesystem>
#include <memory>
#include <string>

#include "support.hpp"

namespace velquin::test {

// The error answered for a post style name that is not letters, digits and dashes.
inline const std::string kNomSkill = "Nom de skill : lettres, chiffres et tirets seulement (ex. story-promo).";

struct Espace {
    DossierTemporaire home, ressources;
    Variable variable{"HOME", home.chemin().string()};
    Pont pont{std::make_shared<ApplicationTest>(home / "donnees", ressources.chemin())};

    std::filesystem::path marques() const { return home / "Documents/Pelmora/marques"; }
    Reponse appeler(const std::string& c, const Json& j = Json::object()) { return pont.appeler(c, j); }
};

}  // namespace velquin::test
