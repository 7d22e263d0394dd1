#pragma once
// ISO-2022-JP as the WHATWG Encoding Standard decodes it: ASCII, JIS X 0201
// Roman and katakana (ESC ( I), and JIS X 0208 through the standard's
// jis0208 index (NEC row 13 included). Each error gives one U+FFFD and the
// decoder stays in its mode.

#include <string>
#include <string_view>

namespace velquin::mail::mime {

std::string iso2022jp_vers_utf8(std::string_view octets);

}  // namespace velquin::mail::mime
