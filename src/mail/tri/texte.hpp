#pragma once
// Byte-level text helpers of the batch analysis.

#include <cstddef>
#include <string>
#include <string_view>

namespace velquin::mail::tri {

// The longest prefix of at most `max` bytes that does not end inside a UTF-8
// sequence: from byte `max`, the cut moves back over continuation bytes.
std::string_view couper_texte(std::string_view texte, std::size_t max);

// Whether `octets` contains `motif` (given in lower case), ASCII letters
// compared without case.
bool contient_ascii_sans_casse(std::string_view octets, std::string_view motif);

}  // namespace velquin::mail::tri
