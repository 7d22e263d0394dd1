#pragma once
// Fuzzed entry point of the outgoing message builder.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

// Reads the bytes as the JSON of an `envoi` argument and, when it reads,
// builds its message; aborts when the message breaks its form: a lone CR or
// LF, a byte outside ASCII or a line over 998 characters (for addresses and
// ids that are ASCII and of sane length), a missing closing boundary.
void message_envoi(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
