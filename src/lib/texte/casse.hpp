#pragma once
// ASCII case helpers.

#include <string>
#include <string_view>

namespace velquin {

// ASCII lower case, same length and positions; other bytes unchanged.
std::string minuscules_ascii(std::string_view texte);

// Equal but for the case of ASCII letters (whatever the locale).
bool egal_ascii_sans_casse(std::string_view a, std::string_view b);

}  // namespace velquin
