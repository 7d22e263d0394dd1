#include "moteur/texte_terminal.hpp"

#include <cstdint>

namespace velquin {

namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\x07';

// Length of the UTF-8 character starting with byte `c`.
std::size_t longueur(unsigned char c) {
    if (c < 0x80) return 1;
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

// The code point at s[i] and its length; `s` is valid UTF-8.
std::pair<std::uint32_t, std::size_t> point(std::string_view s, std::size_t i) {
    auto o = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
    std::size_t n = std::min(longueur(static_cast<unsigned char>(s[i])), s.size() - i);
    std::uint32_t c = o(i);
    if (n == 2) c = ((c & 0x1F) << 6) | (o(i + 1) & 0x3F);
    else if (n == 3) c = ((c & 0x0F) << 12) | ((o(i + 1) & 0x3F) << 6) | (o(i + 2) & 0x3F);
    else if (n == 4) c = ((c & 0x07) << 18) | ((o(i + 1) & 0x3F) << 12) | ((o(i + 2) & 0x3F) << 6) | (o(i + 3) & 0x3F);
    return {c, n};
}

bool espace_unicode(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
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
        } else if (c != ESC) {
            std::size_t n = std::min(longueur(static_cast<unsigned char>(c)), t.size() - i);
            out.append(t.substr(i, n));
            i += n;
        } else if (i + 1 >= t.size()) {
            ++i;
        } else if (t[i + 1] == ']') {
            i += 2;
            while (i < t.size()) {
                if (t[i] == BEL) {
                    ++i;
                    break;
                }
                if (t[i] == ESC) {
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
                if (b >= 0x40 && b <= 0x7E) break;
            }
        } else {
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
        auto [c, n] = point(t, i);
        if (espace_unicode(c)) {
            if (auto m = mot(i)) return m;
            debut = i + n;
        }
        i += n;
    }
    return mot(t.size());
}

bool demande_code(std::string_view t) {
    // Only the ASCII letters C, O, D and E lower-case to "c", "o", "d" and "e",
    // so an ASCII lower-casing finds the same matches as a Unicode one.
    static constexpr char mot[] = "code";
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

std::string_view rogner(std::string_view t) {
    std::size_t debut = 0;
    while (debut < t.size()) {
        auto [c, n] = point(t, debut);
        if (!espace_unicode(c)) break;
        debut += n;
    }
    std::size_t fin = t.size();
    while (fin > debut) {
        std::size_t d = fin - 1;
        while (d > debut && (static_cast<unsigned char>(t[d]) & 0xC0) == 0x80) --d;
        auto [c, n] = point(t, d);
        if (!espace_unicode(c)) break;
        fin = d;
    }
    return t.substr(debut, fin - debut);
}

}  // namespace velquin
