#pragma once
// Standard base64 (RFC 4648, "+" and "/", "=" padding), decoded strictly.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin {

std::string base64_encoder(std::span<const std::uint8_t> octets);
std::string base64_encoder(std::string_view octets);

// Refuses anything but canonical padded base64, with the texts
// "Invalid symbol {byte}, offset {index}.", "Invalid input length: {n}",
// "Invalid padding" and "Invalid last symbol {byte}, offset {index}.".
Resultat<std::vector<std::uint8_t>> base64_decoder(std::string_view texte);

}  // namespace velquin
