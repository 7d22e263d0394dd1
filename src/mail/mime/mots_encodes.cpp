/*
 * Decodes RFC 2047 encoded words in headers. parcourir looks for "=?", checks each candidate with
 * lire_mot, and merges runs of words separated only by white space. Inside a run it joins the
 * bytes of consecutive words in the same charset before decoding, so a multibyte character split
 * across two words comes out whole. The public functions differ in how they treat the text between
 * runs. decoder_mots_encodes decodes that text as UTF-8 or windows-1252. adresses_mots_decodes
 * leaves quoted strings, comments and angle addresses in place and quotes each decoded name.
 */
#include "mail/mime/mots_encodes.hpp"

#include <algorithm>
#include <optional>

#include "lib/texte/casse.hpp"
#include "mail/mime/jeux_caracteres.hpp"
#include "mail/mime/transfert.hpp"

namespace velquin::mail::mime {

namespace {

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string q_decoder(std::string_view t) {
    std::string r;
    r.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // In Q encoding '_' stands for a space and "=XX" for one byte. An '=' without two hex
        // digits after it is copied as it is.
        if (t[i] == '_') {
            r += ' ';
        } else if (t[i] == '=' && i + 2 < t.size() && hexa(t[i + 1]) >= 0 &&
                   hexa(t[i + 2]) >= 0) {
            r += static_cast<char>(hexa(t[i + 1]) * 16 + hexa(t[i + 2]));
            i += 2;
        } else {
            r += t[i];
        }
    }
    return r;
}

struct Mot {
    std::string jeu;     // the charset label, language removed
    std::string octets;  // the decoded bytes
    std::size_t fin;     // index just after "?="
};

// The encoded word that starts at s[i] ("=?"), or nullopt.
std::optional<Mot> lire_mot(std::string_view s, std::size_t i) {
    std::size_t j = i + 2;
    std::size_t q1 = s.find('?', j);
    // The charset must be non-empty and be followed by "?X?", a single encoding letter between two
    // '?'.
    if (q1 == std::string_view::npos || q1 == j || q1 + 3 > s.size() || s[q1 + 2] != '?') return std::nullopt;
    for (std::size_t k = j; k < q1; ++k)
        if (blanc(s[k]) || static_cast<unsigned char>(s[k]) < 0x21 || static_cast<unsigned char>(s[k]) > 0x7E)
            return std::nullopt;
    // OR-ing with 0x20 lowers an ASCII letter, so 'B' and 'Q' are accepted too.
    const char codage = static_cast<char>(s[q1 + 1] | 0x20);
    if (codage != 'b' && codage != 'q') return std::nullopt;
    const std::size_t debut = q1 + 3;
    std::size_t fin = s.find("?=", debut);
    if (fin == std::string_view::npos) return std::nullopt;
    std::string_view texte = s.substr(debut, fin - debut);
    // Encoded text may contain no white space and no '?'. When it does, the word is rejected and
    // parcourir resumes searching one byte after its "=?".
    for (char c : texte)
        if (blanc(c) || c == '?') return std::nullopt;
    Mot m;
    std::string_view jeu = s.substr(j, q1 - j);
    // An RFC 2231 language suffix after '*' is dropped, so "utf-8*fr" gives "utf-8".
    m.jeu = std::string(jeu.substr(0, jeu.find('*')));
    m.octets = codage == 'b' ? base64_souple(texte) : q_decoder(texte);
    m.fin = fin + 2;
    return m;
}

bool blancs(std::string_view s) {
    for (char c : s)
        if (!blanc(c)) return false;
    return true;
}

// Calls texte(raw) for the text between encoded words and mots(utf8) for
// each run of adjacent encoded words, in order.
template <class Texte, class Mots>
void parcourir(std::string_view s, Texte&& texte, Mots&& mots) {
    std::string suite;  // the decoded text of the current run
    std::string jeu;    // the charset of the bytes in attente
    std::string attente;
    bool dans_suite = false;
    auto vider = [&] {
        if (!attente.empty() || !jeu.empty()) suite += vers_utf8(attente, jeu);
        attente.clear();
        jeu.clear();
    };
    auto clore = [&] {
        if (!dans_suite) return;
        vider();
        mots(suite);
        suite.clear();
        dans_suite = false;
    };
    std::size_t i = 0;      // start of the text not yet handed out
    std::size_t cherche = 0;
    while (true) {
        std::size_t p = s.find("=?", cherche);
        if (p == std::string_view::npos) break;
        auto mot = lire_mot(s, p);
        if (!mot) {
            cherche = p + 1;
            continue;
        }
        std::string_view entre = s.substr(i, p - i);
        // White space between two encoded words is dropped. Any other text, or the first word
        // found, closes the previous run and hands out the text before the word.
        if (!dans_suite || !blancs(entre)) {
            clore();
            if (!entre.empty()) texte(entre);
            dans_suite = true;
        }
        // Charsets are compared without ASCII case, so "UTF-8" and "utf-8" words share one byte
        // buffer.
        if (minuscules_ascii(mot->jeu) != minuscules_ascii(jeu)) {
            vider();
            jeu = mot->jeu;
        }
        attente += mot->octets;
        i = cherche = mot->fin;
    }
    clore();
    // Text after the last word, or the whole string when there is no word, goes out as plain text.
    if (i < s.size()) texte(s.substr(i));
}

std::string deplier(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (c != '\r' && c != '\n') r += c;
    return r;
}

std::string rogner_blancs(std::string s) {
    std::size_t d = 0;
    while (d < s.size() && blanc(s[d])) ++d;
    std::size_t f = s.size();
    while (f > d && blanc(s[f - 1])) --f;
    return s.substr(d, f - d);
}

void citer(std::string& sortie, std::string_view texte) {
    sortie += '"';
    for (char c : texte) {
        if (c == '"' || c == '\\') sortie += '\\';
        sortie += c;
    }
    sortie += '"';
}

// " user@host" (then nothing or a comma): a bare address after a name.
std::size_t adresse_nue(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && blanc(t[i])) ++i;
    // At least one white-space character must come before the address; a return of 0 means there
    // is no bare address.
    if (i == 0) return 0;
    const std::size_t debut = i;
    while (i < t.size() && !blanc(t[i]) && t[i] != ',') ++i;
    std::string_view jeton = t.substr(debut, i - debut);
    const std::size_t a = jeton.find('@');
    // The token needs text on both sides of its first '@', and only white space may follow it
    // before a comma or the end. For example, " a@b, c" returns 4.
    if (a == 0 || a == std::string_view::npos || a + 1 == jeton.size()) return 0;
    std::size_t fin = i;
    while (i < t.size() && blanc(t[i])) ++i;
    return i == t.size() || t[i] == ',' ? fin : 0;
}

// The phrase text between quoted strings, comments and angle addresses. A
// name in encoded words followed by a bare address (written without angle
// brackets) gets them.
void phrase(std::string& sortie, std::string_view s) {
    bool apres_mots = false;
    parcourir(
        s,
        [&](std::string_view t) {
            // This runs at most once per decoded name. A bare address right after the name is
            // wrapped in angle brackets and removed from t.
            while (apres_mots) {
                apres_mots = false;
                const std::size_t fin = adresse_nue(t);
                if (fin == 0) break;
                std::string_view a = t.substr(0, fin);
                while (blanc(a.front())) a.remove_prefix(1);
                sortie.append(" <").append(a).append(">");
                t.remove_prefix(fin);
            }
            sortie += t;
        },
        [&](const std::string& m) {
            citer(sortie, m);
            apres_mots = true;
        });
}

}  // namespace

std::string decoder_mots_encodes(std::string_view brut) {
    const std::string s = deplier(brut);
    std::string r;
    parcourir(
        s, [&](std::string_view t) { r += vers_utf8(t, ""); }, [&](const std::string& m) { r += m; });
    return rogner_blancs(std::move(r));
}

std::string decoder_phrase(std::string_view brut) {
    // Without quotes the raw text is decoded directly. Otherwise the quotes are removed and
    // backslash escapes inside them resolved first, so encoded words inside quotes are decoded
    // too.
    if (brut.find('"') == std::string_view::npos) return decoder_mots_encodes(brut);
    std::string t;
    bool cite = false;
    for (std::size_t i = 0; i < brut.size(); ++i) {
        if (brut[i] == '"') {
            cite = !cite;
        } else if (cite && brut[i] == '\\' && i + 1 < brut.size()) {
            t += brut[++i];
        } else {
            t += brut[i];
        }
    }
    return decoder_mots_encodes(t);
}

std::string adresses_mots_decodes(std::string_view brut) {
    // When there is no encoded word, the list is returned untouched, folding included.
    if (brut.find("=?") == std::string_view::npos) return std::string(brut);
    const std::string s = deplier(brut);
    std::string r;
    std::size_t debut = 0;  // start of the current phrase text
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c != '"' && c != '(' && c != '<') {
            ++i;
            continue;
        }
        phrase(r, std::string_view(s).substr(debut, i - debut));
        std::size_t j = i + 1;
        if (c == '"') {
            std::string contenu;
            while (j < s.size() && s[j] != '"') {
                // A backslash keeps the next character literally, so an escaped quote does not end
                // the string.
                if (s[j] == '\\' && j + 1 < s.size()) ++j;
                contenu += s[j++];
            }
            // A quoted string that holds encoded words is decoded, with its plain parts kept raw,
            // and quoted again. Otherwise the original bytes are copied, quotes included.
            if (contenu.find("=?") != std::string::npos) {
                std::string decode;
                parcourir(
                    contenu, [&](std::string_view t) { decode += t; }, [&](const std::string& m) { decode += m; });
                citer(r, decode);
            } else {
                r.append(s, i, std::min(j + 1, s.size()) - i);
            }
        } else if (c == '(') {
            int profondeur = 1;
            while (j < s.size() && profondeur > 0) {
                // Comments nest and may hold backslash escapes. j ends just past the closing ')'
                // and is then moved back onto it.
                if (s[j] == '\\') ++j;
                else if (s[j] == '(') ++profondeur;
                else if (s[j] == ')') --profondeur;
                ++j;
            }
            j = std::min(j, s.size()) - 1;
            r.append(s, i, j + 1 - i);
        } else {
            while (j < s.size() && s[j] != '>') ++j;
            r.append(s, i, std::min(j + 1, s.size()) - i);
        }
        // Scanning resumes after the quote, comment or '>' just copied, and the next phrase text
        // starts there.
        i = debut = j + 1;
    }
    if (debut < s.size()) phrase(r, std::string_view(s).substr(debut));
    return r;
}

}  // namespace velquin::mail::mime
