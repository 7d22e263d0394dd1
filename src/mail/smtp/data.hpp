#pragma once
// The DATA body sent for a message.

#include <string>
#include <string_view>

namespace velquin::mail::smtp {

// Dot-stuffed message with CRLF line ends, followed by the final ".".
std::string corps_data(std::string_view message);

}  // namespace velquin::mail::smtp
