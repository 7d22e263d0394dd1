#pragma once
// The brands folder: seeding, listing, preparing a brand, a brand's folder.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lib/marques/marque.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// Copies resource folder / "marques" into the brands folder without
// overwriting; nothing when the seed is missing. `ressources` is empty when
// the application could not resolve its resource folder.
Resultat<Rien> dossier_marques(const std::filesystem::path& ressources);

// Stable, by `nom` compared byte by byte.
void trier_marques(std::vector<Marque>& marques);

// Seeds, then reads every brand folder's "marque.json" (unreadable ones are
// left out), sorted by `nom`.
Resultat<std::vector<Marque>> marques(const std::filesystem::path& ressources);

// Seeds, creates the brand's working folders, gives an empty post styles
// folder the model style, and writes "marque.json" when it is missing.
Resultat<Rien> preparer_marque(const std::filesystem::path& ressources, const std::string& marque,
                               const std::string& nom, const std::string& description);

// Creates and answers the base folder (no brand) or the brand folder.
Resultat<std::string> dossier(const std::optional<std::string>& marque);

}  // namespace velquin
