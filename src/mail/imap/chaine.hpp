#pragma once
// IMAP quoted strings for the arguments we send (user name, password, folder).

#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin::mail::imap {

// "text" with a backslash before each backslash and double quote. A CR or LF
// is refused with "Invalid character in input: '\r'" (or '\n').
Resultat<std::string> chaine_imap(std::string_view texte);

// The refusal text for a character that can't be sent.
std::string texte_caractere_invalide(char c);

}  // namespace velquin::mail::imap
