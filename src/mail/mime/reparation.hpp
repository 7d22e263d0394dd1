#pragma once
// Header blocks and multipart delimiters that common mail readers still
// read, mended before GMime reads the message: a byte-order mark before the
// first header, a block that opens with continued lines or with no header at
// all, a header cut in two without the white space of a fold, a body that
// follows its headers without the blank line, a second Content-Type header,
// and boundaries too long for GMime. Attached messages are left as written.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

// The name a Content-Type header takes when an earlier one in its block
// decides the structure; its parameters still count for the part's name.
inline constexpr const char* kTypeEcarte = "X-Velquin-Type-Ecarte";
// The same for a Content-Transfer-Encoding header after the first.
inline constexpr const char* kTransfertEcarte = "X-Velquin-Transfert-Ecarte";

// A copy of the message with its header blocks (the top-level one and those
// of every part of its multiparts) mended, or nullopt when it needs nothing:
// - a UTF-8 byte-order mark before the first header is dropped;
// - continued lines that open a block continue nothing and are dropped;
// - a line that is not a header, followed by a header line, is a header cut
//   in two: it continues the header before it (opening a block, dropped);
// - any other line that is neither a header nor a continuation starts the
//   body: a blank line is put before it (a block with no header at all is a
//   body without headers);
// - of several Content-Type headers in a block the first one counts, the
//   others are renamed kTypeEcarte; the same for Content-Transfer-Encoding
//   (kTransfertEcarte);
// - a line "--{boundary}" of the boundary the block declares starts the body;
// - a multipart boundary longer than GMime reads is replaced by a short one
//   in its header and in its delimiter lines.
std::optional<std::string> reparer_entetes(std::string_view octets);

}  // namespace velquin::mail::mime
