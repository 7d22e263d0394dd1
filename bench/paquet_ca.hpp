#pragma once
// The mail benchmarks trust what a user's machine trusts: the system's whole
// CA bundle, plus the test authority of the mail servers.

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velquin::bench {

// Writes the system bundle followed by the test authority `ca` beside it,
// points SSL_CERT_FILE at it for every TLS client of the process and its
// children, and returns its path.
inline std::filesystem::path paquet_systeme_et_test(const std::filesystem::path& ca) {
    const std::filesystem::path paquet = ca.parent_path() / "systeme-et-test.pem";
    {
        std::ofstream sortie(paquet, std::ios::binary);
        sortie << std::ifstream("/etc/ssl/certs/ca-certificates.crt", std::ios::binary).rdbuf()
               << std::ifstream(ca, std::ios::binary).rdbuf();
    }
    ::setenv("SSL_CERT_FILE", paquet.c_str(), 1);
    return paquet;
}

}  // namespace velquin::bench
