#pragma once
// Entry point for a page call's JSON body: read whole and in pieces (the
// first byte picks their size), each time as the JSON library reads it.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

void corps_json(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
