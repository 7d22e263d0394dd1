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

// The bytes of eight that need an escape (below 0x20, '"' or '\\'), as the
// high bit of each; the lowest one set is exact (borrows only run upwards).
std::uint64_t a_echapper(std::uint64_t m) {
    constexpr std::uint64_t k01 = 0x0101010101010101ull, k80 = 0x8080808080808080ull;
    auto zero = [](std::uint64_t x) { return (x - k01) & ~x & k80; };
    std::uint64_t bas = (m - k01 * 0x20) & ~m & k80;
    return bas | zero(m ^ (k01 * '"')) | zero(m ^ (k01 * '\\'));
}

}  // namespace

void ajouter_chaine_json(std::string& sortie, std::string_view texte) {
    const auto* o = reinterpret_cast<const unsigned char*>(texte.data());
    const std::size_t n = texte.size();
    const std::size_t depart = sortie.size();
    // Room for the text, a few escapes and eight spare bytes; grown when
    // escapes need more.
    sortie.resize(depart + n + n / 8 + 32);
    std::size_t p = depart;
    sortie[p++] = '"';
    auto place = [&](std::size_t besoin) {
        if (p + besoin + 8 > sortie.size()) sortie.resize(std::max(sortie.size() * 2, p + besoin + 8));
    };
    std::size_t i = 0;
    while (i < n) {
        // The plain run up to the next byte to escape, eight bytes at a time.
        std::size_t debut = i;
        while (i + 8 <= n) {
            std::uint64_t m;
            std::memcpy(&m, o + i, 8);
            std::uint64_t masque = a_echapper(m);
            if (masque != 0) {
                i += static_cast<std::size_t>(__builtin_ctzll(masque)) / 8;
                goto fin_de_suite;
            }
            i += 8;
        }
        while (i < n && kTable.longueur[o[i]] == 1) ++i;
    fin_de_suite:
        place(i - debut);
        std::memcpy(sortie.data() + p, o + debut, i - debut);
        p += i - debut;
        if (i < n) {
            place(8);
            std::memcpy(sortie.data() + p, kTable.forme[o[i]].data(), 8);
            p += kTable.longueur[o[i]];
            ++i;
        }
    }
    place(1);
    sortie[p++] = '"';
    sortie.resize(p);
}

}  // namespace velquin
