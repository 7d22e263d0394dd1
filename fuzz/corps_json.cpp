/*
 * libFuzzer harness that feeds each input to the JSON body reader check.
 */
#include "entrees_corps.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::corps_json(octets, taille);
    return 0;
}
