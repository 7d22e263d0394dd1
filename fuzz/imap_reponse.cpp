/*
 * libFuzzer harness that feeds each input to the IMAP and IMAP-quoting checks.
 */
#include "entrees.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::imap_reponse(octets, taille);
    return 0;
}
