/*
 * Parses SMTP replies from any Source and joins their text back for error messages.
 */
#include "mail/smtp/reponse.hpp"

#include "lib/texte/utf8.hpp"

namespace velquin::mail::smtp {

std::string Reponse::message() const {
    std::string r;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (i) r.push_back('\n');
        r.append(lignes[i]);
    }
    return r;
}

Resultat<Reponse> lire_reponse(reseau::Source& source) {
    Reponse rep;
    for (std::size_t n = 0;; ++n) {
        // The limit is checked before each read, so the line after kLignesMaxSmtp lines is an
        // error.
        if (n == kLignesMaxSmtp) return erreur("reply of more than " + std::to_string(kLignesMaxSmtp) + " lines");
        std::string ligne;
        if (auto r = source.ligne(ligne, kLigneMaxSmtp); !r) return r.erreur();
        const bool chiffres = ligne.size() >= 3 && ligne[0] >= '2' && ligne[0] <= '5' && ligne[1] >= '0' &&
                              ligne[1] <= '9' && ligne[2] >= '0' && ligne[2] <= '9';
        // A bare code such as "250" is accepted as a last line with empty text.
        if (!chiffres || (ligne.size() > 3 && ligne[3] != ' ' && ligne[3] != '-'))
            return erreur("incomplete response");
        const int code = (ligne[0] - '0') * 100 + (ligne[1] - '0') * 10 + (ligne[2] - '0');
        // Every line must repeat the first line's code: "250-a" followed by "251 b" fails.
        if (n > 0 && code != rep.code) return erreur("reply lines with different codes");
        rep.code = code;
        rep.lignes.push_back(utf8_remplacer(ligne.size() > 4 ? std::string_view(ligne).substr(4) : ""));
        // A space or nothing after the code ends the reply; a hyphen asks for another line.
        if (ligne.size() <= 3 || ligne[3] == ' ') return rep;
    }
}

}  // namespace velquin::mail::smtp
