#pragma once

#include <string>
#include <string_view>

namespace velquin {

// Code page 437 bytes as UTF-8 (ASCII kept as is).
std::string cp437_vers_utf8(std::string_view octets);

}  // namespace velquin
