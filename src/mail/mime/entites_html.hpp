#pragma once

#include <optional>
#include <string_view>

namespace velquin::mail::mime {

// The code point of a named character reference (name without "&" and ";"),
// matched case-sensitively.
std::optional<char32_t> entite_nommee(std::string_view nom);

}  // namespace velquin::mail::mime
