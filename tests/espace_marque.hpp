#pragma once
// A temporary home and resource folder, and a bridge over them.

#include <filesystem>
#include <memory>
#include <string>

#include "support.hpp"

namespace velquin::test {

struct Espace {
    DossierTemporaire home, ressources;
    Variable variable{"HOME", home.chemin().string()};
    Pont pont{std::make_shared<ApplicationTest>(home / "donnees", ressources.chemin())};

    std::filesystem::path marques() const { return home / "Documents/Pelmora/marques"; }
    Reponse appeler(const std::string& c, const Json& j = Json::object()) { return pont.appeler(c, j); }
};

}  // namespace velquin::test
