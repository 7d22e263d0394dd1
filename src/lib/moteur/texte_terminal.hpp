#pragma once
// Reading what a program prints into a terminal: control sequences removed,
// the sign-in address and the code prompt found.

#include <optional>
#include <string>
#include <string_view>

namespace velquin {

// Drops CR, operating-system commands (to BEL, or to ESC and the character
// after it), control sequences (to their final byte), and other ESC pairs.
// `texte` is valid UTF-8.
std::string nettoyer_terminal(std::string_view texte);

// The first word (split at Unicode White_Space) beginning with "https://"
// and at least 31 bytes long.
std::optional<std::string> adresse_connexion(std::string_view nettoye);

// The lower-cased text contains "code".
bool demande_code(std::string_view nettoye);

}  // namespace velquin
