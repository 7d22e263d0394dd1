/*
 * Strips terminal escapes from a program's output and searches the result for a sign-in address
 * and a code prompt. nettoyer_terminal steps over whole UTF-8 characters, so it never cuts a
 * sequence inside a character. Its output feeds adresse_connexion and demande_code.
 */
#include "lib/moteur/texte_terminal.hpp"

#include <cstdint>

#include "lib/texte/utf8.hpp"

namespace velquin {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

// Length of the UTF-8 character starting with byte `c`.
std::size_t longueur(unsigned char c) {
    // Continuation bytes (0x80 to 0xBF) count as one byte, so a stray one still moves the scan
    // forward.
    if (c < 0x80) return 1;
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::string nettoyer_terminal(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (c == '\r') {
            ++i;
        } else if (c != kEsc) {
            std::size_t n = std::min(longueur(static_cast<unsigned char>(c)), t.size() - i);
            out.append(t.substr(i, n));
            i += n;
        } else if (i + 1 >= t.size()) {
            ++i;
        } else if (t[i + 1] == ']') {
            i += 2;
            while (i < t.size()) {
                if (t[i] == kBel) {
                    ++i;
                    break;
                }
                if (t[i] == kEsc) {
                    ++i;
                    if (i < t.size()) i += longueur(static_cast<unsigned char>(t[i]));
                    break;
                }
                i += longueur(static_cast<unsigned char>(t[i]));
            }
        } else if (t[i + 1] == '[') {
            i += 2;
            while (i < t.size()) {
                unsigned char b = static_cast<unsigned char>(t[i]);
                i += longueur(b);
                // Parameter bytes are skipped up to the final byte in 0x40 to 0x7E; in ESC [ 3 1
                // m, the "m" ends the sequence.
                if (b >= 0x40 && b <= 0x7E) break;
            }
        } else {
            // Any other escape, such as ESC =, drops the ESC and the one character after it.
            i += 1 + longueur(static_cast<unsigned char>(t[i + 1]));
        }
    }
    return out;
}

std::optional<std::string> adresse_connexion(std::string_view t) {
    std::size_t i = 0, debut = 0;
    auto mot = [&](std::size_t fin) -> std::optional<std::string> {
        auto m = t.substr(debut, fin - debut);
        if (m.starts_with("https://") && m.size() >= 31) return std::string(m);
        return std::nullopt;
    };
    while (i < t.size()) {
        auto [c, n] = point_code(t, i);
        if (espace_unicode(c)) {
            if (auto m = mot(i)) return m;
            debut = i + n;
        }
        i += n;
    }
    // debut moves past each separator, so the last word has no separator after it and is checked
    // here.
    return mot(t.size());
}

bool demande_code(std::string_view t) {
    // Only the ASCII letters C, O, D and E lower-case to "c", "o", "d" and "e",
    // so an ASCII lower-casing finds the same matches as a Unicode one.
    static constexpr char mot[] = "code";
    // Every start position with four bytes left is tried; for "Enter CODE:" the match begins at
    // index 6.
    for (std::size_t i = 0; i + 4 <= t.size(); ++i) {
        std::size_t k = 0;
        while (k < 4) {
            char c = t[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != mot[k]) break;
            ++k;
        }
        if (k == 4) return true;
    }
    return false;
}

}  // namespace velquin
