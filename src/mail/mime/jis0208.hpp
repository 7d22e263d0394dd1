#pragma once
// The jis0208 index of the WHATWG Encoding Standard, pointers 0 to 8835
// (those iso-2022-jp reaches); 0 where the index has no code point.

#include <array>
#include <cstdint>

namespace velquin::mail::mime {

extern const std::array<std::uint16_t, 94 * 94> kJis0208;

}  // namespace velquin::mail::mime
