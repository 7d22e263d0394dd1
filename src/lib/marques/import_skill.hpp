#pragma once
// Importing a post style from a zip archive.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin {

// The components of an entry name that stays inside the archive's root
// ("/" and "\" both separate; "." and empty parts dropped, ".." resolved);
// none for a NUL, an absolute name, a drive prefix or a climb above the root.
std::optional<std::vector<std::string>> chemin_sur(std::string_view nom);

// Finds the first entry named "...SKILL.md", takes its folder as the style
// and extracts that folder alone into the brand's post styles folder.
// Answers the style name.
Resultat<std::string> skill_importer(const std::string& marque, const std::string& chemin);

}  // namespace velquin
