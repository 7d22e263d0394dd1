#pragma once
// Reading the JSON body of a page call.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "lib/base/json.hpp"
#include "lib/base/octets.hpp"

namespace velquin::plateforme {

// Deepest nesting of arrays and objects a call body may hold.
inline constexpr int kProfondeurCorpsMax = 128;

// The body as JSON: an empty body is an empty object; nullopt for text that
// is not JSON or nests deeper than kProfondeurCorpsMax (later steps walk
// values recursively).
std::optional<Json> lire_corps_json(std::span<const std::uint8_t> corps);

// Spare bytes past a body's end (allocated, of any value) that let a large
// body be read where it lies rather than copied.
inline constexpr std::size_t kRembourrageCorps = 64;

// As above; a body whose vector holds kRembourrageCorps spare bytes of
// capacity is read in place.
std::optional<Json> lire_corps_json(const Octets& corps);

}  // namespace velquin::plateforme
