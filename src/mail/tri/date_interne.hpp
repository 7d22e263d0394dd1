#pragma once
// The server's internal date of a mail (IMAP INTERNALDATE) in RFC 3339 form.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::tri {

// "3-Mar-2026 09:05:07 +0100" (day possibly space-padded) gives
// "2026-03-03T09:05:07+01:00": local time kept, offset always numeric
// (+00:00 for UTC). Nothing for any other text.
std::optional<std::string> date_interne_rfc3339(std::string_view date);

}  // namespace velquin::mail::tri
