#pragma once

#include <string>
#include <string_view>

namespace velquin {

// "%" and two hexadecimal digits become that byte; anything else is kept.
std::string decoder_pourcents(std::string_view s);

}  // namespace velquin
