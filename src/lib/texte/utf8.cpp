/*
 * Validates, repairs, slices and decodes UTF-8, and trims Unicode white space. Validation skips
 * runs of ASCII eight bytes at a time and checks every other sequence against the well-formed byte
 * ranges, which refuses overlong forms, surrogates and values past U+10FFFF. Repair reuses that
 * check and replaces each maximal invalid prefix with one U+FFFD. The slicing, decoding and
 * trimming helpers assume valid input and do not check continuation bytes.
 */
#include "lib/texte/utf8.hpp"

#include <algorithm>
#include <cstring>

namespace velquin {

namespace {

// Length of the valid sequence starting at s[i], or 0 when it is invalid.
std::size_t sequence(std::string_view s, std::size_t i) {
    auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = o(i);
    if (c < 0x80) return 1;
    std::size_t n;
    // The second byte's range is narrowed: after 0xE0 it must be at least 0xA0 (no overlong form),
    // after 0xED at most 0x9F (no surrogates), after 0xF0 at least 0x90, and after 0xF4 at most
    // 0x8F. Lead bytes 0x80 to 0xC1 and 0xF5 and up are refused.
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) min2 = 0xA0;
        if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) min2 = 0x90;
        if (c == 0xF4) max2 = 0x8F;
    } else return 0;
    // A sequence cut short by the end of the text counts as invalid.
    if (i + 1 >= s.size() || o(i + 1) < min2 || o(i + 1) > max2) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (i + k >= s.size() || (o(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// Length of the maximal invalid prefix to replace with one U+FFFD.
std::size_t prefixe_invalide(std::string_view s, std::size_t i) {
    std::size_t k = i + 1;
    auto o = [&](std::size_t j) { return static_cast<unsigned char>(s[j]); };
    unsigned char c = o(i);
    // attendu is the length the lead byte announces, or 1 for a byte that cannot start a sequence.
    // The prefix then grows over continuation bytes that fit; for example, E2 82 followed by "A"
    // gives one U+FFFD, then "A".
    std::size_t attendu = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
    while (k < s.size() && k < i + attendu && (o(k) & 0xC0) == 0x80) {
        // A second byte outside the lead byte's range ends the prefix.
        if (k == i + 1) {
            if ((c == 0xE0 && o(k) < 0xA0) || (c == 0xED && o(k) > 0x9F) || (c == 0xF0 && o(k) < 0x90) ||
                (c == 0xF4 && o(k) > 0x8F))
                break;
        }
        ++k;
    }
    return k - i;
}

// The end of the run of ASCII bytes starting at i, eight bytes at a time.
std::size_t fin_ascii(std::string_view s, std::size_t i) {
    // A byte with its high bit set leaves the masked word nonzero, and memcpy reads the word
    // without an aligned load.
    constexpr std::uint64_t kHauts = 0x8080808080808080ull;
    while (i + 8 <= s.size()) {
        std::uint64_t mot;
        std::memcpy(&mot, s.data() + i, 8);
        if (mot & kHauts) break;
        i += 8;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

bool utf8_valide(std::string_view s) {
    for (std::size_t i = fin_ascii(s, 0); i < s.size(); i = fin_ascii(s, i)) {
        std::size_t n = sequence(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_remplacer(std::string_view s) {
    // Valid text is copied as a whole, which skips the loop that checks one sequence at a time.
    if (utf8_valide(s)) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = sequence(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += prefixe_invalide(s, i);
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view premiers_points_code(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t compte = 0; i < s.size() && compte < n; ++compte) {
        // Each count moves past one lead byte and its continuation bytes, so n counts code points;
        // for example, "é!" with n = 1 gives the two bytes of "é".
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

std::pair<std::uint32_t, std::size_t> point_code(std::string_view s, std::size_t i) {
    auto o = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[k])); };
    std::uint32_t c = o(i);
    // The length is capped by the bytes left, so reads never pass the end; when n is 1, the byte's
    // own value is returned.
    std::size_t n = std::min<std::size_t>(c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1, s.size() - i);
    if (n == 2) c = ((c & 0x1F) << 6) | (o(i + 1) & 0x3F);
    else if (n == 3) c = ((c & 0x0F) << 12) | ((o(i + 1) & 0x3F) << 6) | (o(i + 2) & 0x3F);
    else if (n == 4) c = ((c & 0x07) << 18) | ((o(i + 1) & 0x3F) << 12) | ((o(i + 2) & 0x3F) << 6) | (o(i + 3) & 0x3F);
    return {c, n};
}

// The encoding takes one to four bytes, by range; for example, U+00E9 becomes 0xC3 (0xC0 | 3) and
// 0xA9 (0x80 | 0x29).
void ajouter_point_code(std::string& s, std::uint32_t c) {
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (c >> 18));
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool espace_unicode(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view rogner(std::string_view t) {
    std::size_t debut = 0;
    while (debut < t.size()) {
        auto [c, n] = point_code(t, debut);
        if (!espace_unicode(c)) break;
        debut += n;
    }
    std::size_t fin = t.size();
    while (fin > debut) {
        std::size_t d = fin - 1;
        while (d > debut && (static_cast<unsigned char>(t[d]) & 0xC0) == 0x80) --d;
        if (!espace_unicode(point_code(t, d).first)) break;
        fin = d;
    }
    return t.substr(debut, fin - debut);
}

}  // namespace velquin
