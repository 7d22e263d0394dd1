#pragma once
// Header blocks that common mail readers still read: a message that opens
// with a continued line, and a message whose body follows its headers
// without the blank line.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

// A copy of the message with its top-level header block mended, or nullopt
// when it needs nothing: leading continued lines are dropped (they continue
// no header), and a blank line is put before the first line that is neither
// a header nor a continuation.
std::optional<std::string> reparer_entetes(std::string_view octets);

}  // namespace velquin::mail::mime
