#pragma once
// One parameter of a Content-Type or Content-Disposition header, read from
// the header's raw value: RFC 2231 continuations and charsets, and encoded
// words in a plain value (as mailers write file names).

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

// The decoded UTF-8 value of parameter `nom` (case-insensitive), nullopt
// when the value has no such parameter. The RFC 2231 form wins over the
// plain one. A first continuation without a charset'language' prefix is
// taken as it stands.
std::optional<std::string> parametre(std::string_view valeur, std::string_view nom);

}  // namespace velquin::mail::mime
