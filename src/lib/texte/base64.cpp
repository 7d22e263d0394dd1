/*
 * Encodes bytes as padded base64 and decodes it strictly, using the header's alphabet and inverse
 * table. Every three input bytes become four symbols, and one or two leftover bytes are padded
 * with "=". The decoder checks the symbols, where the padding sits, the length and the unused
 * trailing bits before it writes any output.
 */
#include "lib/texte/base64.hpp"

#include <array>


namespace velquin {

namespace {

constexpr const char* kAlphabet = kBase64Alphabet;
constexpr const auto& kInverse = kBase64Valeurs;

std::string symbole_invalide(const char* quoi, unsigned char octet, std::size_t position) {
    return std::string(quoi) + " " + std::to_string(octet) + ", offset " + std::to_string(position) + ".";
}

}  // namespace

void base64_encoder_dans(std::span<const std::uint8_t> o, char* out) {
    std::size_t i = 0;
    for (; i + 3 <= o.size(); i += 3) {
        // Three bytes make 24 bits, cut into four 6-bit indexes; for example, "Man" is 0x4D616E,
        // which gives 19, 22, 5 and 46, or "TWFu".
        std::uint32_t v = (std::uint32_t(o[i]) << 16) | (std::uint32_t(o[i + 1]) << 8) | o[i + 2];
        out[0] = kAlphabet[(v >> 18) & 63];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = kAlphabet[(v >> 6) & 63];
        out[3] = kAlphabet[v & 63];
        out += 4;
    }
    // One leftover byte gives two symbols and "==", and two leftover bytes give three symbols and
    // "=", which matches base64_taille rounding up.
    std::size_t reste = o.size() - i;
    if (reste > 0) {
        std::uint32_t v = std::uint32_t(o[i]) << 16;
        if (reste == 2) v |= std::uint32_t(o[i + 1]) << 8;
        out[0] = kAlphabet[(v >> 18) & 63];
        out[1] = kAlphabet[(v >> 12) & 63];
        out[2] = reste == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out[3] = '=';
    }
}

std::string base64_encoder(std::span<const std::uint8_t> o) {
    std::string out(base64_taille(o.size()), '\0');
    base64_encoder_dans(o, out.data());
    return out;
}

std::string base64_encoder(std::string_view octets) {
    return base64_encoder(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(octets.data()), octets.size()));
}

Resultat<std::vector<std::uint8_t>> base64_decoder(std::string_view t) {
    // Symbols, then padding only at the end.
    std::size_t symboles = 0;
    while (symboles < t.size() && t[symboles] != '=') {
        unsigned char c = static_cast<unsigned char>(t[symboles]);
        if (kInverse[c] < 0) return erreur(symbole_invalide("Invalid symbol", c, symboles));
        ++symboles;
    }
    // Anything after the first "=" must also be "=", and the error reports the offset of that
    // first "=".
    for (std::size_t k = symboles; k < t.size(); ++k) {
        unsigned char c = static_cast<unsigned char>(t[k]);
        if (c != '=') {
            // Data after padding: the "=" that came too early is the fault.
            return erreur(symbole_invalide("Invalid symbol", '=', symboles));
        }
    }
    std::size_t remplissage = t.size() - symboles;
    std::size_t reste = symboles % 4;
    // A lone sixth of four symbols (6 bits) cannot hold a byte. Two symbols make one byte and need
    // "==", three make two bytes and need "=", and a multiple of four takes no padding.
    if (reste == 1) return erreur("Invalid input length: " + std::to_string(symboles));
    if (remplissage != (4 - reste) % 4) return erreur(std::string("Invalid padding"));

    std::vector<std::uint8_t> out;
    out.reserve(symboles / 4 * 3 + 2);
    std::size_t i = 0;
    for (; i + 4 <= symboles; i += 4) {
        std::uint32_t v = (std::uint32_t(kInverse[(unsigned char)t[i]]) << 18) |
                          (std::uint32_t(kInverse[(unsigned char)t[i + 1]]) << 12) |
                          (std::uint32_t(kInverse[(unsigned char)t[i + 2]]) << 6) |
                          std::uint32_t(kInverse[(unsigned char)t[i + 3]]);
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    }
    if (reste > 0) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < reste; ++k) v |= std::uint32_t(kInverse[(unsigned char)t[i + k]]) << (18 - 6 * k);
        // The bits the last symbol carries beyond the output must be zero; for example, "QQ=="
        // decodes to "A", but "QR==" sets a low bit and is refused.
        std::uint32_t bits_libres = reste == 2 ? 0x00FFFF : 0x0000FF;
        if (v & bits_libres) {
            std::size_t dernier = i + reste - 1;
            return erreur(symbole_invalide("Invalid last symbol", static_cast<unsigned char>(t[dernier]), dernier));
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (reste == 3) out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return out;
}

}  // namespace velquin
