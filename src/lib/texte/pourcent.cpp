/*
 * Decodes %XY escapes with hex digits in either case, and copies literally any "%" that is not
 * followed by two valid digits.
 */
#include "lib/texte/pourcent.hpp"

namespace velquin {

namespace {

int chiffre_hexa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decoder_pourcents(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The test i + 2 < size keeps both digits inside the text. For example, "%41" becomes "A",
        // while "%4G" and a trailing "%4" are copied unchanged.
        if (s[i] == '%' && i + 2 < s.size()) {
            int h = chiffre_hexa(s[i + 1]), l = chiffre_hexa(s[i + 2]);
            if (h >= 0 && l >= 0) {
                r.push_back(static_cast<char>(h * 16 + l));
                i += 2;
                continue;
            }
        }
        r.push_back(s[i]);
    }
    return r;
}

}  // namespace velquin
