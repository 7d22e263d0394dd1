/*
 * libFuzzer harness that feeds each input to the sorting batch analysis checks.
 */
#include "entrees_tri.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::tri_analyse(octets, taille);
    return 0;
}
