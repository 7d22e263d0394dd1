#pragma once
// Reading one field of a JSON object.

#include <string>

#include "lib/base/json.hpp"

namespace velquin::plateforme {

// A string field, or "" when missing or not a string.
inline std::string texte_champ(const Json& j, const char* cle) {
    auto it = j.find(cle);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace velquin::plateforme
