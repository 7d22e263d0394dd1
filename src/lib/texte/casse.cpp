/*
 * Folds ASCII case only: just the bytes 'A' to 'Z' move to lower case, so multibyte UTF-8 and the
 * locale never change the result.
 */
#include "lib/texte/casse.hpp"

namespace velquin {

std::string minuscules_ascii(std::string_view texte) {
    std::string r(texte);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool egal_ascii_sans_casse(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    auto bas = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bas(a[i]) != bas(b[i])) return false;
    return true;
}

}  // namespace velquin
