#pragma once
// What the backup tests check an archive with: Python's zipfile reading
// every entry, unzip -t, and the bytes they put in.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <random>
#include <string>

#include "lib/base/json.hpp"
#include "support.hpp"

namespace velquin::test {

inline std::string sha256(const std::string& s) {
    unsigned char h[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), h, &n, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string r;
    for (unsigned i = 0; i < n; ++i) {
        r += hex[h[i] >> 4];
        r += hex[h[i] & 15];
    }
    return r;
}

inline std::string octets_aleatoires(std::size_t n, unsigned graine) {
    std::mt19937 alea(graine);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(alea());
    return s;
}

inline std::string quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// What Python's zipfile reads of every entry.
inline Json lire_archive(const std::filesystem::path& zip) {
    auto [statut, sortie] = shell("python3 " VELQUIN_DOSSIER_TESTS "/outils/lire_zip.py " + quote(zip) + " 2>&1");
    EXPECT_EQ(statut, 0) << sortie;
    return statut == 0 ? Json::parse(sortie) : Json::object();
}

// unzip -t's verdict, with its output.
inline std::pair<int, std::string> unzip_t(const std::filesystem::path& zip) {
    return shell("unzip -t " + quote(zip) + " 2>&1");
}

}  // namespace velquin::test
