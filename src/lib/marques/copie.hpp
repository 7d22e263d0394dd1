#pragma once
// Copying a folder tree without overwriting anything already there.

#include <filesystem>

#include "lib/base/resultat.hpp"

namespace velquin {

// Creates `cible`, then copies every file of `source` whose place in `cible`
// is free; sub-folders (not symbolic links to folders) are copied
// recursively. The first error stops the copy; what was copied stays.
Resultat<Rien> copier_dossier(const std::filesystem::path& source, const std::filesystem::path& cible);

}  // namespace velquin
