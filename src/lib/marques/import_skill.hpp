#pragma once
// Importing a post style from a zip archive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "lib/marques/limites_import.hpp"
#include "lib/zip/chemin_entree.hpp"

namespace velquin {

// Finds the first entry named "...SKILL.md", takes its folder as the style
// and extracts that folder alone into the brand's post styles folder.
// Answers the style name. Stops at the first byte past `limites.octets_max`
// and at an entry more than `limites.profondeur_max` folders deep; entries
// extracted before stay.
Resultat<std::string> importer_style(const std::string& marque, const std::string& chemin,
                                     const LimitesImport& limites);
// The command: importer_style with limites_import().
Resultat<std::string> skill_importer(const std::string& marque, const std::string& chemin);

}  // namespace velquin
