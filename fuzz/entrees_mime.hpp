#pragma once
// The fuzzed entry point of the message analysis, shared by its libFuzzer
// harness and the test that replays its corpus. Aborts on a broken invariant.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

// Analyses the bytes as mail_lire does and again as mail_piece does: both
// readings list the same attachments, and each listed size is the length of
// the content the second reading gives for that index.
void mime_analyse(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
