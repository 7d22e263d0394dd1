/*
 * libFuzzer harness that feeds each input to the account-file round-trip check.
 */
#include "entrees.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::compte(octets, taille);
    return 0;
}
