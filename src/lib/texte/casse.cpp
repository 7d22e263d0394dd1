#include "lib/texte/casse.hpp"

namespace velquin {

std::string minuscules_ascii(std::string_view texte) {
    std::string r(texte);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

}  // namespace velquin
