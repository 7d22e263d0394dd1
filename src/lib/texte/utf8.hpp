#pragma once
// UTF-8 helpers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velquin {

bool utf8_valide(std::string_view s);

// Every invalid sequence replaced by U+FFFD.
std::string utf8_remplacer(std::string_view s);

// The first `n` code points of a valid UTF-8 text (all of it when shorter).
std::string_view premiers_points_code(std::string_view s, std::size_t n);

// The code point at s[i] and the length of its sequence; `s` is valid UTF-8.
std::pair<std::uint32_t, std::size_t> point_code(std::string_view s, std::size_t i);

// Appends the UTF-8 bytes of the code point `c` (at most U+10FFFF).
void ajouter_point_code(std::string& s, std::uint32_t c);

// Unicode White_Space.
bool espace_unicode(std::uint32_t c);

// Unicode White_Space removed at both ends of a valid UTF-8 text.
std::string_view rogner(std::string_view texte);

}  // namespace velquin
