#include "plateforme/base/hachages.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>

namespace velquin::plateforme {

std::string hachage_script(std::string_view octets) {
    unsigned char condensat[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(octets.data()), octets.size(), condensat);
    unsigned char b64[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    int n = EVP_EncodeBlock(b64, condensat, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<std::size_t>(n)) + "'";
}

bool est_module_script(std::string_view chemin) {
    return chemin.ends_with(".js") || chemin.ends_with(".mjs");
}

void trier_hachages(std::vector<std::string>& hachages) {
    // std::string compares as unsigned bytes through char_traits<char>::compare.
    std::sort(hachages.begin(), hachages.end());
}

}  // namespace velquin::plateforme
