#pragma once
// Reading an absolute URL the way browsers do (the WHATWG URL rules), so
// that what a pattern is tried against is the host, port and path the
// browser will actually go to.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velquin::plateforme {

// The parts of an absolute URL that patterns look at.
struct UrlDecoupee {
    std::string schema;               // lower case
    std::optional<std::string> hote;  // as the browser serialises it: lower case, IDNA
                                      // ASCII, IPv4 dotted, IPv6 "[...]" compressed;
                                      // none without an authority
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string chemin;  // dot segments resolved and escaped as the browser does;
                         // an opaque path (mailto:...) as written

    bool operator==(const UrlDecoupee&) const = default;
};

// Nullopt when the browser would not read it as an absolute URL (bad host,
// bad port, an empty host where one is needed), and also, more strictly than
// a browser, for any control character or space, which browsers silently
// drop or trim.
// For http, https, ws, wss, ftp and file, "\" separates like "/", slashes
// after the scheme are skipped, the userinfo ends at the last "@" of the
// authority, the host is percent-decoded then mapped (lower case, IDNA,
// numeric IPv4 forms), and "." / ".." segments, "%2e" spellings included,
// are resolved.
std::optional<UrlDecoupee> decouper_url(std::string_view url);

// 80, 443 or 21 for the schemes that have one.
std::optional<std::uint16_t> port_par_defaut(std::string_view schema);

}  // namespace velquin::plateforme
