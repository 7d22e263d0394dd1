/*
 * Turns an HTML body into folded plain text in one left-to-right scan, and plain text into minimal
 * HTML. html_en_texte handles tags, comments, character references, white space and word runs in
 * turn, and hands words and breaks to a Sortie object that owns spacing. Sortie's blanc only
 * records a pending space, mot writes that space before the next word, and ligne ends a line after
 * dropping trailing spaces. The tag and reference helpers return positions, so the scan can jump
 * past what they read.
 */
#include "mail/mime/html.hpp"

#include <cstdint>
#include <optional>

#include "lib/texte/utf8.hpp"
#include "mail/mime/entites_html.hpp"

namespace velquin::mail::mime {

namespace {

bool espace_html(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool lettre(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool chiffre(char c) { return c >= '0' && c <= '9'; }
char minuscule(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void ajouter_utf8(std::string& s, char32_t c) {
    // Null, surrogates and values above the Unicode range become U+FFFD, so the output stays valid
    // UTF-8.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0) c = 0xFFFD;
    ajouter_point_code(s, c);
}

// Builds the text: words separated by at most one space, no space at the
// start of a line or before a line feed.
class Sortie {
public:
    void blanc() { espace_ = true; }
    void ligne() {
        espace_ = false;
        while (!texte_.empty() && texte_.back() == ' ') texte_.pop_back();
        texte_ += '\n';
    }
    void mot(std::string_view s) {
        // A pending space is dropped at the start of the text or of a line, and several blanc
        // calls in a row still give only one space.
        if (espace_ && !texte_.empty() && texte_.back() != '\n') texte_ += ' ';
        espace_ = false;
        texte_ += s;
    }
    std::string fin() {
        // Leading and trailing spaces and line feeds are trimmed, and text made only of them gives
        // an empty string.
        std::size_t debut = texte_.find_first_not_of(" \n");
        if (debut == std::string::npos) return {};
        std::size_t fin = texte_.find_last_not_of(" \n");
        return texte_.substr(debut, fin - debut + 1);
    }

private:
    std::string texte_;
    bool espace_ = false;
};

// Position just after the ">" closing the tag that starts at `i`, quoted
// attribute values skipped; the end of the text when there is none.
std::size_t fin_balise(std::string_view h, std::size_t i) {
    // Holds the open quote character, or 0 outside a quoted value, so a '>' inside an attribute
    // value does not end the tag.
    char guillemet = 0;
    for (; i < h.size(); ++i) {
        char c = h[i];
        if (guillemet) {
            if (c == guillemet) guillemet = 0;
        } else if (c == '"' || c == '\'') {
            guillemet = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return h.size();
}

// Finds "</nom" (any letter case) from `i`; the position after its tag, or the end.
std::size_t apres_fermeture(std::string_view h, std::size_t i, std::string_view nom) {
    for (std::size_t p = h.find("</", i); p != std::string_view::npos; p = h.find("</", p + 2)) {
        std::size_t q = p + 2;
        std::size_t k = 0;
        while (k < nom.size() && q + k < h.size() && minuscule(h[q + k]) == nom[k]) ++k;
        // The name must be followed by a non-alphanumeric character, so "</styles" does not close
        // a style element. Only the text side is lowered, so nom must already be lower case.
        if (k == nom.size() && (q + k >= h.size() || !(lettre(h[q + k]) || chiffre(h[q + k]))))
            return fin_balise(h, q + k);
    }
    return h.size();
}

// Decodes the character reference at h[i] == '&': the text and the length read.
std::optional<std::pair<std::string, std::size_t>> reference(std::string_view h, std::size_t i) {
    std::size_t j = i + 1;
    if (j < h.size() && h[j] == '#') {
        ++j;
        bool hexa = j < h.size() && (h[j] == 'x' || h[j] == 'X');
        if (hexa) ++j;
        std::size_t debut = j;
        std::uint64_t valeur = 0;
        while (j < h.size()) {
            char c = h[j];
            int v;
            if (chiffre(c)) v = c - '0';
            else if (hexa && c >= 'a' && c <= 'f') v = c - 'a' + 10;
            else if (hexa && c >= 'A' && c <= 'F') v = c - 'A' + 10;
            else break;
            // Accumulation stops once the value passes 0x10FFFF, so a long run of digits cannot
            // overflow; such a value ends up as U+FFFD.
            if (valeur <= 0x10FFFF) valeur = valeur * (hexa ? 16 : 10) + static_cast<std::uint64_t>(v);
            ++j;
        }
        if (j == debut) return std::nullopt;
        // The ';' is optional for numeric references: "&#65x" gives "A" with a length of 4.
        if (j < h.size() && h[j] == ';') ++j;
        std::string s;
        ajouter_utf8(s, valeur > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(valeur));
        return std::pair{s, j - i};
    }
    std::size_t debut = j;
    while (j < h.size() && (lettre(h[j]) || chiffre(h[j])) && j - debut < 32) ++j;
    if (j == debut || j >= h.size() || h[j] != ';') return std::nullopt;
    auto point = entite_nommee(h.substr(debut, j - debut));
    if (!point) return std::nullopt;
    std::string s;
    ajouter_utf8(s, *point);
    return std::pair{s, j + 1 - i};
}

}  // namespace

std::string html_en_texte(std::string_view h) {
    Sortie sortie;
    std::size_t i = 0;
    while (i < h.size()) {
        char c = h[i];
        if (c == '<') {
            if (h.substr(i, 4) == "<!--") {
                std::size_t f = h.find("-->", i + 4);
                i = f == std::string_view::npos ? h.size() : f + 3;
                continue;
            }
            // Doctype declarations and processing instructions ("<!x", "<?x") are skipped up to
            // their '>'.
            if (i + 1 < h.size() && (h[i + 1] == '!' || h[i + 1] == '?')) {
                i = fin_balise(h, i + 2);
                continue;
            }
            std::size_t j = i + 1;
            bool fermante = j < h.size() && h[j] == '/';
            if (fermante) ++j;
            // A '<' that is not followed by a letter (after an optional '/') is kept as text, as
            // in "a < b".
            if (j >= h.size() || !lettre(h[j])) {
                sortie.mot("<");
                ++i;
                continue;
            }
            std::string nom;
            while (j < h.size() && (lettre(h[j]) || chiffre(h[j]))) nom += minuscule(h[j++]);
            i = fin_balise(h, j);
            // For these elements the scan jumps past the matching closing tag, so their content
            // never reaches the output. When there is no closing tag, the rest of the text is
            // dropped.
            if (!fermante && (nom == "head" || nom == "style" || nom == "script" || nom == "template")) {
                i = apres_fermeture(h, i, nom);
            } else if (nom == "br" || (fermante && nom == "p")) {
                sortie.ligne();
            }
            continue;
        }
        if (c == '&') {
            if (auto r = reference(h, i)) {
                sortie.mot(r->first);
                i += r->second;
                continue;
            }
            sortie.mot("&");
            ++i;
            continue;
        }
        if (espace_html(c)) {
            sortie.blanc();
            ++i;
            continue;
        }
        // A word runs until the next tag, reference or white space. Sortie joins consecutive mot
        // calls without a space, so "a&amp;b" stays one word.
        std::size_t j = i;
        while (j < h.size() && h[j] != '<' && h[j] != '&' && !espace_html(h[j])) ++j;
        sortie.mot(h.substr(i, j - i));
        i = j;
    }
    return sortie.fin();
}

std::string texte_en_html(std::string_view texte) {
    std::string r = "<html><body>";
    // CR is dropped so that CRLF yields a single <br/>. The reserve adds room for the fixed
    // wrapper tags.
    r.reserve(texte.size() + 32);
    for (char c : texte) {
        if (c == '\n') r += "<br/>";
        else if (c == '\r') continue;
        else if (c == '<') r += "&lt;";
        else r += c;
    }
    r += "</body></html>";
    return r;
}

}  // namespace velquin::mail::mime
