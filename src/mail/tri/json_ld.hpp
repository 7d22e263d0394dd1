#pragma once
// Structured data blocks (<script type="application/ld+json">) of an HTML text.

#include <string>
#include <string_view>
#include <vector>

namespace velquin::mail::tri {

// The trimmed contents of the script elements whose opening tag mentions
// "ld+json": at most ten, each below 200,000 bytes (longer ones are skipped
// without counting). Tags are matched without ASCII case; contents are taken
// from the text as it is.
std::vector<std::string> extraire_json_ld(std::string_view html);

}  // namespace velquin::mail::tri
