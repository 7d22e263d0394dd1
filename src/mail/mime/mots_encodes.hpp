#pragma once
// RFC 2047 encoded words, decoded here for every header this program shows
// (GMime's own decoder loses the text after a padded base64 word), so that
// mail_lire, mail_liste and the sorting batches read headers alike.
// Each word is decoded on its own; the white space between two adjacent
// words is dropped; adjacent words of one character set are joined as bytes
// before their characters are read (a character split between two words
// stays whole); a malformed word is left as written.

#include <string>
#include <string_view>

namespace velquin::mail::mime {

// An unstructured header value (Subject, a display name) as UTF-8: unfolded,
// its encoded words decoded, other bytes read as UTF-8 or else
// windows-1252, white space trimmed at both ends.
std::string decoder_mots_encodes(std::string_view brut);

// A display name as written in a header (quoted strings unquoted), decoded
// as decoder_mots_encodes does.
std::string decoder_phrase(std::string_view brut);

// An address list value with its encoded words (in phrases and in quoted
// strings) replaced by quoted strings of their UTF-8 text, for an address
// parser that must not decode them itself. Unchanged when it has none.
std::string adresses_mots_decodes(std::string_view brut);

}  // namespace velquin::mail::mime
