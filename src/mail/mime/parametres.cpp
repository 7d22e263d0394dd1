/*
 * Finds one named parameter in a header value and returns it as UTF-8. A single pass after the
 * first ';' sorts each name=value pair into three slots: the plain name, the RFC 2231 'name*'
 * form, and numbered pieces 'name*N' or 'name*N*'. Within each slot the first pair seen is kept.
 * The 'name*' form is preferred over numbered pieces, and either is preferred over the plain
 * value, which alone goes through encoded-word decoding. Extended pieces are percent-decoded,
 * joined as bytes and converted from their declared charset.
 */
#include "mail/mime/parametres.hpp"

#include <map>
#include <vector>

#include "lib/texte/casse.hpp"
#include "lib/texte/pourcent.hpp"
#include "mail/mime/jeux_caracteres.hpp"
#include "mail/mime/mots_encodes.hpp"

namespace velquin::mail::mime {

namespace {

bool blanc(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view rogner_blancs(std::string_view s) {
    while (!s.empty() && blanc(s.front())) s.remove_prefix(1);
    while (!s.empty() && blanc(s.back())) s.remove_suffix(1);
    return s;
}

// One RFC 2231 piece: its raw text, and whether its name ended in '*' so that it needs
// percent-decoding and may carry a charset prefix.
struct Segment {
    std::string valeur;
    bool etendu = false;
};

}  // namespace

std::optional<std::string> parametre(std::string_view valeur, std::string_view nom) {
    const std::string cle = minuscules_ascii(nom);
    std::optional<std::string> simple;
    std::optional<Segment> entier;          // name*=
    std::map<unsigned, Segment> segments;  // name*N and name*N*=
    // The text before the first ';' is the media type or disposition itself and is never read as a
    // parameter, so a value with no ';' gives nullopt.
    std::size_t i = valeur.find(';');
    while (i != std::string_view::npos && i < valeur.size()) {
        ++i;  // past ';'
        std::size_t egal = i;
        while (egal < valeur.size() && valeur[egal] != '=' && valeur[egal] != ';') ++egal;
        if (egal >= valeur.size() || valeur[egal] == ';') {
            i = egal < valeur.size() ? egal : std::string_view::npos;
            continue;
        }
        std::string attribut = minuscules_ascii(rogner_blancs(valeur.substr(i, egal - i)));
        std::size_t j = egal + 1;
        while (j < valeur.size() && blanc(valeur[j])) ++j;
        std::string v;
        if (j < valeur.size() && valeur[j] == '"') {
            ++j;
            while (j < valeur.size() && valeur[j] != '"') {
                if (valeur[j] == '\\' && j + 1 < valeur.size()) ++j;
                v += valeur[j++];
            }
            // Once the closing quote is passed, the scan resumes at the next ';', so a ';' inside
            // quotes stays in the value; a backslash keeps the byte after it.
            j = valeur.find(';', j);
        } else {
            std::size_t f = valeur.find(';', j);
            v = std::string(rogner_blancs(valeur.substr(j, f == std::string_view::npos ? f : f - j)));
            j = f;
        }
        i = j;
        if (attribut == cle) {
            if (!simple) simple = std::move(v);
        } else if (attribut == cle + "*") {
            if (!entier) entier = Segment{std::move(v), true};
        } else if (attribut.starts_with(cle + "*")) {
            std::string_view reste = std::string_view(attribut).substr(cle.size() + 1);
            const bool etendu = reste.ends_with('*');
            if (etendu) reste.remove_suffix(1);
            // Only one to three digits are accepted: 'title*12*' gives piece 12, and a longer or
            // non-numeric suffix is ignored, which also keeps stoul in range.
            if (reste.empty() || reste.size() > 3 || reste.find_first_not_of("0123456789") != std::string_view::npos)
                continue;
            segments.try_emplace(static_cast<unsigned>(std::stoul(std::string(reste))), Segment{std::move(v), etendu});
        }
    }
    if (!entier && segments.empty()) {
        if (!simple) return std::nullopt;
        return decoder_mots_encodes(*simple);
    }
    std::vector<Segment> suite;
    if (entier) {
        suite.push_back(std::move(*entier));
    } else {
        // Continuations count from 0 without gaps.
        for (unsigned n = 0; segments.contains(n); ++n) suite.push_back(std::move(segments[n]));
        // With no piece 0 (only 'title*1' and 'title*2', say), the pieces are dropped and the
        // plain value, if any, is used.
        if (suite.empty()) return simple ? std::optional(decoder_mots_encodes(*simple)) : std::nullopt;
    }
    std::string jeu;
    std::string octets;
    for (std::size_t k = 0; k < suite.size(); ++k) {
        std::string_view s = suite[k].valeur;
        if (!suite[k].etendu) {
            octets += s;
            continue;
        }
        // Only the first piece can carry the prefix, and only when it is extended:
        // "utf-8'fr'caf%C3%A9" sets jeu to "utf-8", drops the language and leaves "caf%C3%A9".
        if (k == 0) {
            std::size_t a = s.find('\'');
            std::size_t b = a == std::string_view::npos ? a : s.find('\'', a + 1);
            if (b != std::string_view::npos) {
                jeu = std::string(s.substr(0, a));
                s.remove_prefix(b + 1);
            }
        }
        octets += decoder_pourcents(s);
    }
    // Unextended pieces were appended raw, so "t*0*=us-ascii''a%20b; t*1=c" yields the bytes "a
    // bc" read as us-ascii; with no prefix jeu stays empty.
    return vers_utf8(octets, jeu);
}

}  // namespace velquin::mail::mime
