#pragma once
// Base64 transfer decoding done here rather than by GMime, which loses the
// last bytes of a text without its "=" padding.

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

// Base64 as lenient readers decode it: characters outside the alphabet
// (line ends, garbage) are skipped; the padding that completes a group
// ("==" after two characters, "=" after three) ends the data; a last group
// of two or three characters gives one or two bytes, a lone last character
// none.
std::string base64_souple(std::string_view texte);

// The length of base64_souple(texte), without decoding.
std::size_t taille_base64_souple(std::string_view texte);

}  // namespace velquin::mail::mime
