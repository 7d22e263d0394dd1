#pragma once
// Order of a mailbox key: the number after its first "~".

#include <cstdint>
#include <string_view>

namespace velquin::mail {

// The text after the first "~" up to the next "~", read as an unsigned
// 32-bit number (one optional "+", digits only); 1 in every other case.
std::uint32_t ordre_compte(std::string_view cle);

}  // namespace velquin::mail
