#pragma once
// Script hashes: "'sha256-" + standard base64 of the SHA-256 of a script
// module's bytes + "'".

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::plateforme {

std::string hachage_script(std::string_view octets);

// Whether a path names a script module.
bool est_module_script(std::string_view chemin);

// Sorts the hashes in ascending byte order.
void trier_hachages(std::vector<std::string>& hachages);

}  // namespace velquin::plateforme
