/*
 * Finds the full message text in a parsed IMAP FETCH response. The first datum is a list of
 * alternating name/value items, which corps_entier walks in pairs. Names are compared to the three
 * whole-message forms without regard to ASCII case. The pointer it returns points into the
 * response, so it is valid only while that response lives.
 */
#include "mail/commandes/corps_fetch.hpp"

#include <string_view>

namespace velquin::mail {

namespace {

// Only a–z are upper-cased; every other byte is compared as is, so "body.peek[]" matches
// "BODY.PEEK[]".
bool egal_sans_casse(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

const std::string* corps_entier(const imap::Reponse& r) {
    if (r.nom != "FETCH" || r.donnees.empty() || !r.donnees[0].est_liste()) return nullptr;
    const auto& l = r.donnees[0].liste;
    // Walks in steps of 2. The i + 1 bound stops a trailing name that has no value from being
    // read. A non-atom in a name position is skipped together with its value.
    for (std::size_t i = 0; i + 1 < l.size(); i += 2) {
        if (l[i].genre != imap::Valeur::Genre::Atome) continue;
        const std::string& nom = l[i].texte;
        if (!egal_sans_casse(nom, "BODY[]") && !egal_sans_casse(nom, "BODY.PEEK[]") && !egal_sans_casse(nom, "RFC822"))
            continue;
        const imap::Valeur& v = l[i + 1];
        // A NIL or any other kind of value does not end the search; later pairs are still tried.
        if (v.genre == imap::Valeur::Genre::Chaine || v.genre == imap::Valeur::Genre::Litteral) return &v.texte;
    }
    return nullptr;
}

}  // namespace velquin::mail
