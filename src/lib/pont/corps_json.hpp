#pragma once
// Reading the JSON body of a page call, as its pieces come.

#include <cstdint>
#include <functional>
#include <span>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/pont/corps_en_pieces.hpp"

namespace velquin {

// Deepest nesting of arrays and objects a call body may hold.
inline constexpr int kProfondeurCorpsMax = 128;

inline constexpr const char* kCorpsIllisible = "Corps JSON illisible";

// The body as JSON, read from the pieces `suivant` gives until an empty one:
// an empty body is an empty object; kCorpsIllisible for text that is not JSON
// or nests deeper than kProfondeurCorpsMax (later steps walk values
// recursively); kMemoireInsuffisante when the value cannot be built.
Resultat<Json> lire_corps_json(const std::function<std::span<const std::uint8_t>()>& suivant);
Resultat<Json> lire_corps_json(std::span<const std::uint8_t> corps);

}  // namespace velquin
