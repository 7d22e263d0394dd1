#include "lib/texte/chaine_json.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace velquin {

namespace {

// Each byte as it is written inside a JSON string (up to 6 bytes), and the
// length of that form.
struct Table {
    std::array<std::array<char, 8>, 256> forme{};
    std::array<unsigned char, 256> longueur{};
    constexpr Table() {
        const char* hex = "0123456789abcdef";
        for (int c = 0; c < 256; ++c) {
            if (c < 0x20) {
                forme[c] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15], 0, 0};
                longueur[c] = 6;
            } else {
                forme[c][0] = static_cast<char>(c);
                longueur[c] = 1;
            }
        }
        const char courtes[][2] = {{'"', '"'}, {'\\', '\\'}, {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'}};
        for (const auto& [c, l] : courtes) {
            forme[static_cast<unsigned char>(c)] = {'\\', l, 0, 0, 0, 0, 0, 0};
            longueur[static_cast<unsigned char>(c)] = 2;
        }
    }
};

constexpr Table kTable;

// Whether any of eight bytes needs an escape: below 0x20, '"' or '\\'.
bool mot_a_echapper(std::uint64_t m) {
    constexpr std::uint64_t k01 = 0x0101010101010101ull, k80 = 0x8080808080808080ull;
    auto zero = [](std::uint64_t x) { return (x - k01) & ~x & k80; };
    std::uint64_t bas = (m - k01 * 0x20) & ~m & k80;
    return (bas | zero(m ^ (k01 * '"')) | zero(m ^ (k01 * '\\'))) != 0;
}

}  // namespace

void ajouter_chaine_json(std::string& sortie, std::string_view texte) {
    const auto* o = reinterpret_cast<const unsigned char*>(texte.data());
    const std::size_t n = texte.size();
    auto plain = [&](std::size_t i) {
        std::uint64_t m;
        std::memcpy(&m, o + i, 8);
        return !mot_a_echapper(m);
    };
    // Words of eight plain bytes go whole; the others byte by byte.
    std::size_t taille = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        if (plain(i)) taille += 8;
        else
            for (std::size_t k = i; k < i + 8; ++k) taille += kTable.longueur[o[k]];
    }
    for (; i < n; ++i) taille += kTable.longueur[o[i]];

    const std::size_t depart = sortie.size();
    // Eight bytes of room past the end: every form is stored whole.
    sortie.resize(depart + taille + 2 + 8);
    char* p = sortie.data() + depart;
    *p++ = '"';
    if (taille == n) {
        std::memcpy(p, o, n);
        p += n;
    } else {
        for (i = 0; i + 8 <= n; i += 8) {
            if (plain(i)) {
                std::memcpy(p, o + i, 8);
                p += 8;
                continue;
            }
            for (std::size_t k = i; k < i + 8; ++k) {
                std::memcpy(p, kTable.forme[o[k]].data(), 8);
                p += kTable.longueur[o[k]];
            }
        }
        for (; i < n; ++i) {
            std::memcpy(p, kTable.forme[o[i]].data(), 8);
            p += kTable.longueur[o[i]];
        }
    }
    *p++ = '"';
    sortie.resize(static_cast<std::size_t>(p - sortie.data()));
}

}  // namespace velquin
