/*
 * Turns one command argument into an IMAP quoted string by escaping backslash and double quote,
 * and refuses CR or LF, which would end the command line early.
 */
#include "mail/imap/chaine.hpp"

namespace velquin::mail::imap {

std::string texte_caractere_invalide(char c) {
    return std::string("Invalid character in input: ") + (c == '\r' ? "'\\r'" : "'\\n'");
}

Resultat<std::string> chaine_imap(std::string_view texte) {
    std::string r;
    r.reserve(texte.size() + 2);
    r.push_back('"');
    for (char c : texte) {
        if (c == '\r' || c == '\n') return erreur(texte_caractere_invalide(c));
        if (c == '\\' || c == '"') r.push_back('\\');
        r.push_back(c);
    }
    r.push_back('"');
    return r;
}

}  // namespace velquin::mail::imap
