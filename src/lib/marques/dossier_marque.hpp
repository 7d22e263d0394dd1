#pragma once
// The brand name rule and the brand folder's path.

#include <filesystem>
#include <string_view>

#include "pont/resultat.hpp"

namespace velquin {

// base folder / "marques" / name, or "Marque invalide" for an empty name or
// one holding ".", "/" or "\". Creates nothing.
Resultat<std::filesystem::path> dossier_marque(std::string_view marque);

}  // namespace velquin
