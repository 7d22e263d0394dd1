#pragma once
// The fuzzed entry points, shared by the libFuzzer harnesses and the test that
// replays their corpora. Each aborts on a broken invariant.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

// Reads IMAP responses from the bytes until the reader fails, and reads every
// helper of each response.
void imap_reponse(const std::uint8_t* octets, std::size_t taille);

// Reads SMTP replies from the bytes until the reader fails; builds the DATA
// body of the bytes and checks its line ends and dot-stuffing.
void smtp_reponse(const std::uint8_t* octets, std::size_t taille);

// Reads an account file; a Compte read back from its own bytes must be equal.
void compte(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
