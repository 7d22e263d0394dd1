#pragma once
// Decoding the raw header texts that an IMAP ENVELOPE carries, and Unicode
// lower-casing.

#include <string>
#include <string_view>

namespace velquin::mail::mime {

// A raw Subject with its RFC 2047 encoded words decoded.
std::string decoder_objet(std::string_view brut);

// A raw display name with its RFC 2047 encoded words decoded.
std::string decoder_nom(std::string_view brut);

// Full Unicode lower-casing of a text (invalid UTF-8 replaced first).
std::string minuscules_unicode(std::string_view texte);

}  // namespace velquin::mail::mime
