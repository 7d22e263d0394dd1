#pragma once
// The home folder, the base folder and the extended search path.
// Each reads HOME and PATH afresh.

#include <filesystem>
#include <optional>
#include <string>

namespace velquin {

// HOME when set and not empty, else the user database's entry; may be unknown.
std::optional<std::filesystem::path> dossier_personnel();

// ~/Documents/Pelmora, or the relative "Pelmora" without a home folder.
std::filesystem::path dossier_base();

// Home .local/bin, .cargo/bin, .npm-global/bin, the system folders, then the
// inherited PATH when it is set and valid UTF-8; joined by ":".
std::string chemin_etendu();

// A path as text for the interface: invalid UTF-8 becomes U+FFFD.
std::string texte_chemin(const std::filesystem::path& p);

}  // namespace velquin
