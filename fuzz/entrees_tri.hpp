#pragma once
// The fuzzed entry point of the sorting batch's analysis, shared by its
// libFuzzer harness and the test that replays its corpus. Aborts on a broken
// invariant.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

// Builds a batch entry from the bytes as a mail, and runs the JSON-LD scanner
// and the invoice routing on the raw bytes: every limit holds and every text
// handed to the page is UTF-8.
void tri_analyse(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
