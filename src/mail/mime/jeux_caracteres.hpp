#pragma once
// Text in a declared character set turned into UTF-8. Labels are read as
// web browsers read them (the WHATWG encoding labels), then as iconv knows
// them; no byte is dropped: what cannot be decoded becomes U+FFFD.

#include <string>
#include <string_view>

namespace velquin::mail::mime {

// `octets` in the character set labelled `etiquette` ("" when none was
// declared). Without a label, with an unknown one or with ascii/us-ascii,
// the bytes are read as UTF-8 when they are valid UTF-8, else as
// windows-1252.
std::string vers_utf8(std::string_view octets, std::string_view etiquette);

// The iconv name for a label ("" when the label is not in the table).
std::string_view nom_iconv(std::string_view etiquette);

}  // namespace velquin::mail::mime
