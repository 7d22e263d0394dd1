#pragma once
// URL patterns: splitting an absolute URL and matching it against
// "scheme:*" or "scheme://host/path" patterns.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::plateforme {

// The parts of an absolute URL; nullopt when it is not one.
struct UrlDecoupee {
    std::string schema;  // lower case
    std::optional<std::string> hote;  // lower case, without user or port
    std::string chemin;  // "/" when empty
};
std::optional<UrlDecoupee> decouper_url(std::string_view url);

// "scheme:*" (any address of a scheme) or "scheme://host/path" where the
// host is "*", "*.domain" (any subdomain) or an exact host, and the path
// may end with "*".
struct MotifUrl {
    std::string schema;
    std::optional<std::string> hote;  // none for "scheme:*"
    std::string chemin;               // "/*" for any path

    static std::optional<MotifUrl> lire(std::string_view motif);
    bool accepte(std::string_view url) const;
    bool accepte(const UrlDecoupee& url) const;
};

}  // namespace velquin::plateforme
