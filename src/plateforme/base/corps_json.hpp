#pragma once
// Reading the JSON body of a page call.

#include <cstdint>
#include <optional>
#include <span>

#include "lib/base/json.hpp"

namespace velquin::plateforme {

// Deepest nesting of arrays and objects a call body may hold.
inline constexpr int kProfondeurCorpsMax = 128;

// The body as JSON: an empty body is an empty object; nullopt for text that
// is not JSON or nests deeper than kProfondeurCorpsMax (later steps walk
// values recursively).
std::optional<Json> lire_corps_json(std::span<const std::uint8_t> corps);

}  // namespace velquin::plateforme
