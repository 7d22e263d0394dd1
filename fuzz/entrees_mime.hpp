#pragma once
// The fuzzed entry point of the message analysis, shared by its libFuzzer
// harness and the test that replays its corpus. Aborts on a broken invariant.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

// Analyses the bytes as mail_lire does (attachments measured only) and again
// as mail_piece does (contents kept): both
// readings list the same attachments, and each listed size is the length of
// the content the second reading gives for that index.
void mime_analyse(const std::uint8_t* octets, std::size_t taille);

// Reads IMAP responses from the bytes and makes the list rows, hits,
// folders and message bodies of them, as mail_liste, mail_dossiers and
// mail_lire do: every text is UTF-8, dates are empty or RFC 3339.
void ligne_mail(const std::uint8_t* octets, std::size_t taille);

// Decodes the bytes as a header value (encoded words, an address list, a
// Content-Type parameter) and, after its first line's label, as text in that
// charset: every result is UTF-8 and decoding never crashes.
void mots_encodes(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
