#pragma once
// A JSON string written straight into a text, escaped as the JSON library
// writes it (UTF-8 kept as it is).

#include <string>
#include <string_view>

namespace velquin {

// Appends `texte` (valid UTF-8) as a quoted JSON string.
void ajouter_chaine_json(std::string& sortie, std::string_view texte);

}  // namespace velquin
