/*
 * Decodes base64 from untidy input, and computes the decoded length by the same skipping and
 * padding rules without producing bytes. The two functions must stay in step character for
 * character.
 */
#include "mail/mime/transfert.hpp"

#include <cstdint>

#include "lib/texte/base64.hpp"

namespace velquin::mail::mime {

std::string base64_souple(std::string_view texte) {
    std::string r;
    r.reserve(texte.size() / 4 * 3 + 3);
    std::uint32_t groupe = 0;
    int n = 0;
    int bourrage = 0;
    for (unsigned char c : texte) {
        if (c == '=') {
            // The padding that completes a group ends the data.
            if (n >= 2 && n + ++bourrage >= 4) break;
            continue;
        }
        const std::int8_t v = kBase64Valeurs[c];
        if (v < 0) continue;
        bourrage = 0;
        groupe = groupe << 6 | static_cast<std::uint32_t>(v);
        if (++n == 4) {
            r += static_cast<char>(groupe >> 16);
            r += static_cast<char>(groupe >> 8 & 0xFF);
            r += static_cast<char>(groupe & 0xFF);
            groupe = 0;
            n = 0;
        }
    }
    // What remains of a short group: 2 characters hold 12 bits, whose top 8 make one byte; 3
    // characters hold 18 bits, whose top 16 make two bytes.
    if (n == 2) {
        r += static_cast<char>(groupe >> 4);
    } else if (n == 3) {
        r += static_cast<char>(groupe >> 10);
        r += static_cast<char>(groupe >> 2 & 0xFF);
    }
    return r;
}

std::size_t taille_base64_souple(std::string_view texte) {
    std::size_t n = 0;
    int bourrage = 0;
    for (unsigned char c : texte) {
        if (c == '=') {
            if (n % 4 >= 2 && n % 4 + ++bourrage >= 4) break;
            continue;
        }
        if (kBase64Valeurs[c] < 0) continue;
        bourrage = 0;
        ++n;
    }
    // The n%4 characters left over give n%4 - 1 bytes: 2 give 1, 3 give 2, and a lone 1 gives
    // none.
    return n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1);
}

}  // namespace velquin::mail::mime
