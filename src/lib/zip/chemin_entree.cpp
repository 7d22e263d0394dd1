/*
 * Splits an archive entry name on "/" and "\" into components, dropping empty and "." parts and
 * resolving ".." against the parts already kept. It returns nothing for a NUL, a leading
 * separator, a drive prefix such as "C:" in the first part, or a ".." with nothing left to remove;
 * for example, "a/../../b" is refused.
 */
#include "lib/zip/chemin_entree.hpp"

namespace velquin {

std::optional<std::vector<std::string>> chemin_sur(std::string_view nom) {
    if (nom.find('\0') != std::string_view::npos) return std::nullopt;
    if (!nom.empty() && (nom.front() == '/' || nom.front() == '\\')) return std::nullopt;
    std::vector<std::string> parties;
    bool premier = true;
    while (true) {
        auto fin = nom.find_first_of("/\\");
        std::string_view partie = nom.substr(0, fin);
        bool lecteur = partie.size() >= 2 && partie[1] == ':' &&
                       ((partie[0] >= 'A' && partie[0] <= 'Z') || (partie[0] >= 'a' && partie[0] <= 'z'));
        if (premier && lecteur) return std::nullopt;
        premier = false;
        if (partie == "..") {
            if (parties.empty()) return std::nullopt;
            parties.pop_back();
        } else if (!partie.empty() && partie != ".") {
            parties.emplace_back(partie);
        }
        if (fin == std::string_view::npos) break;
        nom.remove_prefix(fin + 1);
    }
    return parties;
}

}  // namespace velquin
