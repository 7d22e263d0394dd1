/*
 * libFuzzer harness that feeds each input to the header decoding checks.
 */
#include "entrees_mime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::mots_encodes(octets, taille);
    return 0;
}
