#include "lib/texte/chaine_json.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The bytes of sixteen at `o` that need an escape (below 0x20, '"' or
// '\\'), one bit each.
std::uint32_t a_echapper(const unsigned char* o) {
#if defined(__SSE2__)
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o));
    __m128i controle = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    __m128i guillemet = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    __m128i oblique = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(controle, _mm_or_si128(guillemet, oblique))));
#else
    std::uint32_t m = 0;
    for (int k = 0; k < 16; ++k) m |= std::uint32_t(kTable.longueur[o[k]] != 1) << k;
    return m;
#endif
}

}  // namespace

void ajouter_chaine_json(std::string& sortie, std::string_view texte) {
    const auto* o = reinterpret_cast<const unsigned char*>(texte.data());
    const std::size_t n = texte.size();
    // Blocks of sixteen bytes: one copied whole when nothing in it needs an
    // escape, else by halves, a half holding an escape byte by byte through
    // the table, without a branch.
    std::size_t p = sortie.size();
    sortie.resize(p + n + n / 4 + 128);
    char* d = sortie.data();
    d[p++] = '"';
    auto octet = [&](unsigned char c) {
        std::memcpy(d + p, kTable.forme[c].data(), 8);
        p += kTable.longueur[c];
    };
    auto place = [&](std::size_t besoin) {
        if (p + besoin > sortie.size()) {
            sortie.resize(std::max(sortie.size() * 2, p + besoin));
            d = sortie.data();
        }
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        place(16 * 6 + 8);
        std::uint32_t masque = a_echapper(o + i);
        if (masque == 0) {
            std::memcpy(d + p, o + i, 16);
            p += 16;
        } else {
            for (std::size_t h = 0; h < 16; h += 8) {
                if (((masque >> h) & 0xFF) == 0) {
                    std::memcpy(d + p, o + i + h, 8);
                    p += 8;
                } else {
                    for (std::size_t k = h; k < h + 8; ++k) octet(o[i + k]);
                }
            }
        }
    }
    place(16 * 6 + 8);
    for (; i < n; ++i) octet(o[i]);
    d[p++] = '"';
    sortie.resize(p);
}

}  // namespace velquin
