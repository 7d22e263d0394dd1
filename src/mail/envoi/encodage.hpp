#pragma once
// Part bodies and part parameters of an outgoing message, in ASCII.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velquin::mail {

enum class Transfert { sept_bits, quoted_printable, base64 };

std::string_view nom_transfert(Transfert t);

// 7bit for ASCII whose lines (CRLF line ends only, no NUL) fit in 76
// characters; else base64 when more than a third of the bytes lie outside
// printable ASCII (tab excepted), else quoted-printable. An attachment with
// any byte outside ASCII is always base64.
Transfert choisir_transfert(std::string_view octets, bool piece_jointe);

// Appends the body in that encoding, ending without a final line break.
// Quoted-printable keeps CRLF as line breaks and encodes a lone CR or LF,
// so the bytes read back unchanged; base64 lines are 76 characters.
void encoder_corps(std::string& sortie, std::string_view octets, Transfert t);

// A carriage return put before every line feed that lacks one.
std::string fins_de_ligne_crlf(std::string_view texte);

// "type/subtype" with its parameters, normalised ("; name=value"); nullopt
// when the text is not a media type.
std::optional<std::string> type_media(std::string_view texte);

// The Content-Disposition field of an attachment named `nom` (UTF-8), with
// its line end: a quoted filename when short printable ASCII, else RFC 2231
// numbered continuations, percent-encoded after "utf-8''" when the name holds
// anything else; no line over 76 characters.
std::string disposition_piece(std::string_view nom);

}  // namespace velquin::mail
