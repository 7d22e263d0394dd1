#pragma once
// A UID set for a command line.

#include <cstdint>
#include <span>
#include <string>

namespace velquin::mail::imap {

// UIDs in decimal joined by ",".
std::string ensemble_uids(std::span<const std::uint32_t> uids);

}  // namespace velquin::mail::imap
