#pragma once
// ASCII case helpers.

#include <string>
#include <string_view>

namespace velquin {

// ASCII lower case, same length and positions; other bytes unchanged.
std::string minuscules_ascii(std::string_view texte);

}  // namespace velquin
