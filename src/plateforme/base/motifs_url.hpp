#pragma once
// URL patterns: splitting an absolute URL and matching it against
// "scheme:*" or "scheme://host/path" patterns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "plateforme/base/lecture_url.hpp"

namespace velquin::plateforme {

// "scheme:*" (any address of a scheme) or "scheme://host/path" where the
// host is "*", "*.domain" (any subdomain) or an exact host, and the path
// may end with "*". URLs are read as browsers read them (decouper_url), so
// that "https://a.example\@b.example/" is a URL of a.example and
// "/safe/../admin" a path of "/admin". A host may carry a port
// ("host:8443"); without one, any port matches.
struct MotifUrl {
    std::string schema;
    std::optional<std::string> hote;  // none for "scheme:*"
    std::optional<std::uint16_t> port;
    std::string chemin;               // "/*" for any path

    static std::optional<MotifUrl> lire(std::string_view motif);
    bool accepte(std::string_view url) const;
    bool accepte(const UrlDecoupee& url) const;
};

}  // namespace velquin::plateforme
