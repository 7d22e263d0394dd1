/*
 * Reads address header values. The value is cut at its first NUL, converted to UTF-8 and has its
 * encoded words decoded. Each element between separators outside quotes, comments and angle
 * brackets is then rewritten so GMime can parse it, with a placeholder standing in for an empty
 * "<>" until each mailbox is read. Groups are flattened, and a callback returning false stops the
 * walk.
 */
#include "mail/mime/adresses.hpp"

#include <functional>

#include "mail/mime/gmime.hpp"
#include "mail/mime/jeux_caracteres.hpp"
#include "mail/mime/mots_encodes.hpp"

namespace velquin::mail::mime {

namespace {

// Stands for the empty address of "name <>" (bounces) while GMime reads the list.
constexpr std::string_view kAdresseVide = "adresse-vide@velquin.invalid";

Adresse lire_adresse(InternetAddress* a) {
    Adresse r;
    r.nom = texte_utf8(internet_address_get_name(a));
    if (INTERNET_ADDRESS_IS_MAILBOX(a))
        r.adresse = texte_utf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
    // The placeholder becomes an empty address again, so "Mailer <>" gives a name with no address.
    if (r.adresse == kAdresseVide) r.adresse.clear();
    return r;
}

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Calls f(i, c) for each character outside quoted strings and comments.
template <class F>
void hors_citations(std::string_view s, F&& f) {
    bool cite = false;
    int commentaire = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // Inside a string or comment a backslash skips the next character, so an escaped quote or
        // parenthesis neither closes nor nests anything.
        if (c == '\\' && (cite || commentaire > 0)) {
            ++i;
        } else if (cite) {
            cite = c != '"';
        } else if (commentaire > 0) {
            // Comments nest: "(a (b) c)" goes 1, 2, 1, 0, and characters are passed on again only
            // at zero.
            commentaire += c == '(' ? 1 : c == ')' ? -1 : 0;
        } else if (c == '"') {
            cite = true;
        } else if (c == '(') {
            commentaire = 1;
        } else {
            f(i, c);
        }
    }
}

// One element of an address list as GMime reads it: a phrase followed by a
// bare address gets angle brackets around the address; a phrase followed by
// "<>" keeps its name with an empty address.
std::string completer_element(std::string_view e) {
    std::size_t chevron = std::string_view::npos;
    std::size_t dernier_blanc = std::string_view::npos;
    hors_citations(e, [&](std::size_t i, char c) {
        if (c == '<' && chevron == std::string_view::npos) chevron = i;
        // Keeps the last blank that is followed by a non-blank, which is the one just before the
        // final word.
        if (blanc(c) && i + 1 < e.size() && !blanc(e[i + 1])) dernier_blanc = i;
    });
    std::size_t fin = e.size();
    while (fin > 0 && blanc(e[fin - 1])) --fin;
    auto phrase = [&](std::size_t jusque) {
        return e.substr(0, jusque).find_first_not_of(" \t\r\n") != std::string_view::npos;
    };
    if (chevron != std::string_view::npos) {
        std::size_t j = chevron + 1;
        while (j < e.size() && blanc(e[j])) ++j;
        // "Name <>" with a phrase before it gets the placeholder between the brackets; a bare "<>"
        // or any other bracketed form is left unchanged.
        if (j < e.size() && e[j] == '>' && phrase(chevron))
            return std::string(e.substr(0, chevron + 1)) + std::string(kAdresseVide) + std::string(e.substr(j));
        return std::string(e);
    }
    if (dernier_blanc == std::string_view::npos || dernier_blanc >= fin) return std::string(e);
    std::string_view jeton = e.substr(dernier_blanc + 1, fin - dernier_blanc - 1);
    const std::size_t a = jeton.find('@');
    // The last word must look like an address: an @ that is neither first nor last, no leading
    // quote or parenthesis, and a phrase before it. "Jo a@b" becomes "Jo <a@b>", with trailing
    // blanks kept after the bracket.
    if (a == 0 || a == std::string_view::npos || a + 1 == jeton.size() || jeton.front() == '"' || jeton.front() == '(' ||
        !phrase(dernier_blanc))
        return std::string(e);
    return std::string(e.substr(0, dernier_blanc + 1)) + "<" + std::string(jeton) + ">" + std::string(e.substr(fin));
}

std::string completer_liste(std::string_view s) {
    std::string r;
    std::size_t debut = 0;
    int chevrons = 0;
    hors_citations(s, [&](std::size_t i, char c) {
        // Separators inside angle brackets belong to the address, so the depth is tracked; a stray
        // ">" at depth zero is ignored.
        if (c == '<') ++chevrons;
        else if (c == '>' && chevrons > 0) --chevrons;
        else if (chevrons == 0 && (c == ',' || c == ':' || c == ';')) {
            r += completer_element(s.substr(debut, i - debut));
            r += c;
            debut = i + 1;
        }
    });
    r += completer_element(s.substr(debut));
    return r;
}

// Calls `f` for each mailbox of the list, group members in their place.
void parcourir(InternetAddressList* liste, const std::function<bool(InternetAddress*)>& f) {
    if (!liste) return;
    int n = internet_address_list_length(liste);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(liste, i);
        if (INTERNET_ADDRESS_IS_GROUP(a)) {
            InternetAddressList* membres = internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a));
            int m = membres ? internet_address_list_length(membres) : 0;
            for (int k = 0; k < m; ++k) {
                InternetAddress* b = internet_address_list_get_address(membres, k);
                // Only mailboxes inside a group are passed on; a false from f ends the whole walk,
                // not just the group.
                if (INTERNET_ADDRESS_IS_MAILBOX(b) && !f(b)) return;
            }
        } else if (!f(a)) {
            return;
        }
    }
}

Objet<InternetAddressList> lire_liste(std::string_view valeur) {
    initialiser_gmime();
    // Raw 8-bit bytes as UTF-8 when they are, else windows-1252.
    std::string c = completer_liste(adresses_mots_decodes(vers_utf8(valeur.substr(0, valeur.find('\0')), "")));
    return Objet<InternetAddressList>(internet_address_list_parse(nullptr, c.c_str()));
}

}  // namespace

std::string adresse_texte(const Adresse& a) {
    if (!a.nom.empty() && !a.adresse.empty()) return a.nom + " <" + a.adresse + ">";
    if (!a.adresse.empty()) return a.adresse;
    return a.nom;
}

std::vector<std::string> adresses_texte(std::optional<std::string_view> valeur) {
    std::vector<std::string> r;
    if (!valeur) return r;
    auto liste = lire_liste(*valeur);
    parcourir(liste.get(), [&](InternetAddress* a) {
        r.push_back(adresse_texte(lire_adresse(a)));
        return true;
    });
    return r;
}

std::optional<Adresse> premiere_adresse(std::string_view valeur) {
    std::optional<Adresse> r;
    auto liste = lire_liste(valeur);
    parcourir(liste.get(), [&](InternetAddress* a) {
        r = lire_adresse(a);
        // Returning false stops after the first mailbox, so only that one is read.
        return false;
    });
    return r;
}

}  // namespace velquin::mail::mime
