#pragma once
// The scripted IMAP server of imap_scripte.py, run as a child process for one
// connection: the answers a real server rarely gives.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace velquin::test::mail {

class ServeurImapScripte {
public:
    // `scenario` as imap_scripte.py reads it; "cert" and "key" default to the
    // test authority's server certificate.
    explicit ServeurImapScripte(nlohmann::json scenario);
    ~ServeurImapScripte();
    ServeurImapScripte(const ServeurImapScripte&) = delete;
    ServeurImapScripte& operator=(const ServeurImapScripte&) = delete;

    std::uint16_t port() const { return port_; }
    // Every line the server received, as received.
    std::string journal() const;

private:
    std::filesystem::path dossier_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace velquin::test::mail
