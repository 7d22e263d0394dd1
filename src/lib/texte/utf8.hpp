#pragma once
// UTF-8 helpers.

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin {

bool utf8_valide(std::string_view s);

// Every invalid sequence replaced by U+FFFD.
std::string utf8_remplacer(std::string_view s);

// The first `n` code points of a valid UTF-8 text (all of it when shorter).
std::string_view premiers_points_code(std::string_view s, std::size_t n);

}  // namespace velquin
