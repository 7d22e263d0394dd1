/*
 * Checks and reads the addresses of a mail to send. adresse_valide validates the UTF-8, splits the
 * text at its last "@" and checks the local part (dot-atom or quoted string) and the domain (host
 * labels or a bracketed literal). destinataires trims each entry, checks the display name typed
 * before "<", lets mime::analyser_adresse read the mailbox, then runs adresse_valide on the
 * address it found. expediteur accepts only a bare address and takes the header form from the same
 * reader.
 */
#include "mail/envoi/adresses.hpp"

#include <cstring>
#include <optional>

#include "lib/texte/utf8.hpp"
#include "mail/mime/adresse_saisie.hpp"

namespace velquin::mail {

namespace {

// Bytes from 0x80 up pass one by one, so a UTF-8 local part is accepted whole; the zero test is
// needed because strchr would match the string's terminating NUL.
bool atext(unsigned char c) {
    if (c >= 0x80) return true;  // UTF-8 (RFC 6532)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// Rejects the empty text, a dot at either end and two dots in a row: "a.b" passes, "a..b" fails at
// its second dot.
bool dot_atom(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    char precedent = 0;
    for (char c : s) {
        if (c == '.') {
            if (precedent == '.') return false;
        } else if (!atext(static_cast<unsigned char>(c))) {
            return false;
        }
        precedent = c;
    }
    return true;
}

// In the quoted form a backslash takes the next byte as it is, while an unescaped quote or a
// control byte other than via escape is refused; "\"\"" (empty quotes) is accepted.
bool partie_locale(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        for (std::size_t i = 1; i + 1 < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == '\\') {
                // An escape may not take the closing quote: for "a\" between quotes the backslash
                // is the last inner byte and the part is refused.
                if (++i + 1 >= s.size()) return false;
                continue;
            }
            if (c == '"' || c < 0x20 || c == 0x7f) return false;
        }
        return true;
    }
    return dot_atom(s);
}

// A bracketed literal must be non-empty and hold only printable ASCII other than space, brackets
// and backslash, so "[]" is refused.
bool domaine(std::string_view s) {
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
        for (char c : s.substr(1, s.size() - 2)) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u >= 0x7f || c == '[' || c == ']' || c == '\\') return false;
        }
        return s.size() > 2;
    }
    // Labels of letters, digits and hyphens (UTF-8 letters allowed), not
    // beginning or ending with a hyphen.
    if (s.empty()) return false;
    // Walks the labels between dots: "mail.x.fr" checks "mail", "x", then "fr", and returns true
    // when no dot is left; a leading, trailing or doubled dot yields an empty label and fails. The
    // 63 limit counts bytes, so UTF-8 letters weigh more than one.
    std::size_t debut = 0;
    while (true) {
        std::size_t fin = s.find('.', debut);
        std::string_view label = s.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            unsigned char u = static_cast<unsigned char>(c);
            bool ok = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
            if (!ok) return false;
        }
        if (fin == std::string_view::npos) return true;
        debut = fin + 1;
    }
}

// The display name typed before "<" holds no special outside its quoted
// strings and comments ("Dupont, Jean <j@x.fr>" is refused: the comma
// must be quoted).
bool phrase_correcte(std::string_view entree) {
    std::size_t i = 0;
    while (i < entree.size()) {
        char c = entree[i];
        if (c == '"') {
            for (++i; i < entree.size() && entree[i] != '"'; ++i)
                if (entree[i] == '\\') ++i;
            // Steps past the closing quote, or past the end when the quote is unterminated, which
            // ends the scan.
            ++i;
            continue;
        }
        if (c == '(') {
            int profondeur = 1;
            for (++i; i < entree.size() && profondeur > 0; ++i) {
                if (entree[i] == '\\') ++i;
                else if (entree[i] == '(') ++profondeur;
                else if (entree[i] == ')') --profondeur;
            }
            continue;
        }
        if (c == '<') return true;
        if (std::strchr(">[]:;@\\,", c) != nullptr && c != 0) {
            // No angle address follows: a plain address, checked elsewhere.
            return entree.find('<', i) == std::string_view::npos;
        }
        ++i;
    }
    return true;
}

// The phrase check runs before the parse, and the address the parser returns is checked again with
// adresse_valide.
std::optional<Correspondant> lire_correspondant(std::string_view texte) {
    if (!phrase_correcte(texte)) return std::nullopt;
    auto b = mime::analyser_adresse(texte);
    if (!b || !adresse_valide(b->adresse)) return std::nullopt;
    return Correspondant{std::move(b->nom), std::move(b->adresse), std::move(b->adresse_idn)};
}

}  // namespace

// The last "@" splits, so an "@" inside a quoted local part stays in it: in "\"a@b\"@x.fr" the
// split falls at the second "@".
bool adresse_valide(std::string_view adresse) {
    if (!utf8_valide(adresse)) return false;
    auto arobase = adresse.rfind('@');
    if (arobase == std::string_view::npos) return false;
    return partie_locale(adresse.substr(0, arobase)) && domaine(adresse.substr(arobase + 1));
}

Resultat<Correspondant> expediteur(std::string_view email, std::string_view nom) {
    // The bare address only: no name, no brackets, no comment.
    auto b = adresse_valide(email) ? mime::analyser_adresse(email) : std::nullopt;
    if (!b || b->adresse != email || !b->nom.empty()) return erreur("Adresse d'envoi invalide.");
    return Correspondant{std::string(nom.empty() ? email : nom), std::string(email), std::move(b->adresse_idn)};
}

// Blank entries are skipped, so a list of blanks gives an empty vector; the first unreadable entry
// stops the loop and is quoted untrimmed in the error.
Resultat<std::vector<Correspondant>> destinataires(const std::vector<std::string>& entrees) {
    std::vector<Correspondant> out;
    for (const auto& entree : entrees) {
        auto texte = rogner(entree);
        if (texte.empty()) continue;
        auto b = lire_correspondant(texte);
        if (!b) return erreur("Adresse invalide : " + entree);
        out.push_back(std::move(*b));
    }
    return out;
}

// Strips every bracket at each end, "<<a@b>>" giving "a@b"; brackets inside are kept.
std::string nettoyer_id_message(std::string_view id) {
    auto crochet = [](char c) { return c == '<' || c == '>'; };
    while (!id.empty() && crochet(id.front())) id.remove_prefix(1);
    while (!id.empty() && crochet(id.back())) id.remove_suffix(1);
    return std::string(id);
}

}  // namespace velquin::mail
