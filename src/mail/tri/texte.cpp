/*
 * Byte-level text helpers. couper_texte shortens text without ending inside a UTF-8 sequence.
 * contient_ascii_sans_casse runs a Boyer–Moore–Horspool search whose hash and equality both fold
 * ASCII case.
 */
#include "mail/tri/texte.hpp"

#include <algorithm>
#include <functional>

namespace velquin::mail::tri {

namespace {

char bas(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string_view couper_texte(std::string_view texte, std::size_t max) {
    if (texte.size() <= max) return texte;
    std::size_t fin = max;
    while (fin > 0 && (static_cast<unsigned char>(texte[fin]) & 0xC0) == 0x80) --fin;
    return texte.substr(0, fin);
}

bool contient_ascii_sans_casse(std::string_view octets, std::string_view motif) {
    // An empty pattern is found in any text, including an empty one.
    if (motif.empty()) return true;
    struct Hachage {
        // The hash must agree with Egal, so it folds case too: 'I' and 'i' fall in the same
        // bucket.
        std::size_t operator()(char c) const { return static_cast<unsigned char>(bas(c)); }
    };
    struct Egal {
        bool operator()(char a, char b) const { return bas(a) == bas(b); }
    };
    std::boyer_moore_horspool_searcher chercheur(motif.begin(), motif.end(), Hachage{}, Egal{});
    return std::search(octets.begin(), octets.end(), chercheur) != octets.end();
}

}  // namespace velquin::mail::tri
