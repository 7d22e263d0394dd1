#pragma once
// The environment of the engine's child processes and the look-up of
// programs along the extended search path.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/systeme/processus.hpp"

namespace velquin {

// The engine's own marker variables, which a child must not inherit.
bool est_variable_claude(std::string_view nom);

// Names of the current environment that are marker variables, in its order.
std::vector<std::string> variables_claude_heritees();

// A child for `programme`: the current environment less the marker
// variables, PATH = chemin_etendu(); nothing else set.
CommandeEnfant commande_outil(const std::string& programme);

// The first entry of `chemin` (":"-separated) holding a regular file named
// `nom` that the user may execute. Empty entries are passed over.
std::optional<std::filesystem::path> chercher_executable(std::string_view nom, std::string_view chemin);

// The engine: the fixed install places first, then "claude" along chemin_etendu().
std::optional<std::filesystem::path> trouver_claude();

}  // namespace velquin
