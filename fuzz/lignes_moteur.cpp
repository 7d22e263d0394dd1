/*
 * libFuzzer harness that feeds each input to the engine line splitting check.
 */
#include "entrees_moteur.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::lignes_moteur(octets, taille);
    return 0;
}
