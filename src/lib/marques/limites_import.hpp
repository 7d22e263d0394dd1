#pragma once
// What one post style import may write: a cap on the decompressed bytes and
// on the folder depth of one entry, so that a small archive cannot fill the
// disk or build a path longer than the system allows.

#include <cstddef>
#include <cstdint>
#include <string>

namespace velquin {

struct LimitesImport {
    std::uint64_t octets_max = std::uint64_t{1} << 30;  // 1 GiB, past any real post style
    std::size_t profondeur_max = 64;                    // folders below the style's own
};

// The defaults, with VELQUIN_IMPORT_OCTETS_MAX (a decimal count of bytes)
// overriding the byte cap when it is set to a number.
LimitesImport limites_import();

std::string texte_trop_lourd(const LimitesImport& limites);
std::string texte_trop_profond(const LimitesImport& limites);

}  // namespace velquin
