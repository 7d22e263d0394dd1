#pragma once
// Entry point for the engine's output: split into lines, checked, and each
// line written as a JSON string.

#include <cstddef>
#include <cstdint>

namespace velquin::fuzz {

void lignes_moteur(const std::uint8_t* octets, std::size_t taille);

}  // namespace velquin::fuzz
