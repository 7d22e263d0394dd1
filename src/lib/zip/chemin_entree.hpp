#pragma once
// The safe relative path of an archive entry's name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin {

// The components of an entry name that stays inside the archive's root
// ("/" and "\" both separate; "." and empty parts dropped, ".." resolved);
// none for a NUL, an absolute name, a drive prefix or a climb above the root.
std::optional<std::vector<std::string>> chemin_sur(std::string_view nom);

}  // namespace velquin
