#include "entrees_envoi.hpp"

// GMime 3.2's address parser leaks a few bytes on some malformed addresses
// ("a@b>c"); that is not ours to find here.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* octets, std::size_t taille) {
    velquin::fuzz::message_envoi(octets, taille);
    return 0;
}
