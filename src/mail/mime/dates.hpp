#pragma once
// RFC 3339 forms of mail dates.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

// An IMAP INTERNALDATE ("05-Mar-2026 09:05:07 +0100", the day possibly
// space-padded) as "2026-03-05T09:05:07+01:00": the date's own local time,
// the zone always in digits (+00:00, never Z). nullopt when it can't be read.
std::optional<std::string> date_interne_rfc3339(std::string_view date);

// A Date header's value in RFC 3339, its local time kept, "Z" for a zero
// offset; nullopt when it is not a date.
std::optional<std::string> date_entete_rfc3339(std::string_view valeur);

}  // namespace velquin::mail::mime
