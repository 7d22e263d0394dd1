/*
 * Builds the caps for one post style import and their French error texts. The byte cap may come
 * from the environment; the depth cap always keeps its default.
 */
#include "lib/marques/limites_import.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace velquin {

LimitesImport limites_import() {
    LimitesImport l;
    if (const char* v = std::getenv("VELQUIN_IMPORT_OCTETS_MAX"); v != nullptr && *v != '\0') {
        std::uint64_t n = 0;
        const char* fin = v + std::strlen(v);
        auto [p, ec] = std::from_chars(v, fin, n);
        // Only a value made entirely of decimal digits that fits in 64 bits replaces the cap.
        // "5000" sets 5000 and "0" sets zero, while "5k", "-1", "+5" or an overflowing number
        // leave the default.
        if (ec == std::errc() && p == fin) l.octets_max = n;
    }
    return l;
}

std::string texte_trop_lourd(const LimitesImport& limites) {
    constexpr std::uint64_t kMo = 1024 * 1024;
    // Whole mebibytes are shown in Mo: the default 1<<30 reads "1024 Mo" and 1500 reads "1500
    // octets". Zero goes to the octets branch.
    std::string mesure = limites.octets_max % kMo == 0 && limites.octets_max > 0
                             ? std::to_string(limites.octets_max / kMo) + " Mo"
                             : std::to_string(limites.octets_max) + " octets";
    return "Archive trop lourde une fois décompressée (" + mesure + " maximum).";
}

std::string texte_trop_profond(const LimitesImport& limites) {
    return "Dossiers trop imbriqués dans l'archive (" + std::to_string(limites.profondeur_max) +
           " niveaux maximum).";
}

}  // namespace velquin
