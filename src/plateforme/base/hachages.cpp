/*
 * Computes script hashes as Content Security Policy hash sources: SHA-256 of the bytes,
 * base64-encoded and wrapped in quotes. Also tests which paths are script modules and sorts hash
 * lists into byte order.
 */
#include "plateforme/base/hachages.hpp"

#include <openssl/sha.h>

#include <algorithm>

#include "lib/texte/base64.hpp"

namespace velquin::plateforme {

std::string hachage_script(std::string_view octets) {
    unsigned char condensat[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(octets.data()), octets.size(), condensat);
    return "'sha256-" + base64_encoder(std::span<const std::uint8_t>(condensat, SHA256_DIGEST_LENGTH)) + "'";
}

bool est_module_script(std::string_view chemin) {
    // Case-sensitive suffix test: "/app.JS" and "/data.json" are not modules.
    return chemin.ends_with(".js") || chemin.ends_with(".mjs");
}

void trier_hachages(std::vector<std::string>& hachages) {
    // std::string compares as unsigned bytes through char_traits<char>::compare.
    std::sort(hachages.begin(), hachages.end());
}

}  // namespace velquin::plateforme
