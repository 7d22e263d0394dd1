#pragma once
// Standard base64 (RFC 4648, "+" and "/", "=" padding), decoded strictly.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a base64 symbol, -1 for a byte that is not one.
inline constexpr std::array<std::int8_t, 256> kBase64Valeurs = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}();

std::string base64_encoder(std::span<const std::uint8_t> octets);

// The length of the base64 text of `n` bytes, and the encoding written into
// `sortie`, which holds at least that many characters.
constexpr std::size_t base64_taille(std::size_t n) { return (n + 2) / 3 * 4; }
void base64_encoder_dans(std::span<const std::uint8_t> octets, char* sortie);
std::string base64_encoder(std::string_view octets);

// Refuses anything but canonical padded base64, with the texts
// "Invalid symbol {byte}, offset {index}.", "Invalid input length: {n}",
// "Invalid padding" and "Invalid last symbol {byte}, offset {index}.".
Resultat<std::vector<std::uint8_t>> base64_decoder(std::string_view texte);

}  // namespace velquin
