#pragma once
// Raw bytes, as they come from files, sockets and request bodies.

#include <cstdint>
#include <vector>

namespace velquin {

using Octets = std::vector<std::uint8_t>;

}  // namespace velquin
