/*
 * Reads URL patterns into scheme, optional host, optional port and path, and matches split URLs
 * against them. lire checks the syntax once. accepte compares scheme, then host, then port, then
 * path, refusing at the first difference.
 */
#include "plateforme/base/motifs_url.hpp"

#include <algorithm>

#include "lib/texte/casse.hpp"

namespace velquin::plateforme {

namespace {

bool glob_simple(std::string_view motif, std::string_view texte) {
    if (motif.ends_with("*")) return texte.starts_with(motif.substr(0, motif.size() - 1));
    return motif == texte;
}

}  // namespace

std::optional<MotifUrl> MotifUrl::lire(std::string_view motif) {
    auto deux_points = motif.find(':');
    if (deux_points == std::string_view::npos) return std::nullopt;
    MotifUrl m;
    m.schema = minuscules_ascii(motif.substr(0, deux_points));
    std::string_view reste = motif.substr(deux_points + 1);
    if (!reste.starts_with("//")) {
        if (reste != "*") return std::nullopt;
        m.chemin = "*";
        return m;
    }
    reste.remove_prefix(2);
    auto barre = reste.find('/');
    std::string_view hote = reste.substr(0, barre);
    // For a bracketed IPv6 host the port search starts at ']', so "[::1]:8080" gives host "[::1]"
    // and port 8080.
    auto fin_hote = hote.starts_with('[') ? hote.find(']') : 0;
    if (fin_hote == std::string_view::npos) return std::nullopt;
    if (auto deux = hote.find(':', fin_hote); deux != std::string_view::npos) {
        std::string_view texte = hote.substr(deux + 1);
        unsigned n = 0;
        // At most five digits, then at most 65535, so "99999" is refused.
        if (texte.empty() || texte.size() > 5) return std::nullopt;
        for (char c : texte) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<unsigned>(c - '0');
        }
        if (n > 65535) return std::nullopt;
        m.port = static_cast<std::uint16_t>(n);
        hote = hote.substr(0, deux);
    }
    m.hote = minuscules_ascii(hote);
    // A pattern with no path accepts any path.
    m.chemin = barre == std::string_view::npos ? "/*" : std::string(reste.substr(barre));
    if (m.hote->empty()) return std::nullopt;
    return m;
}

bool MotifUrl::accepte(std::string_view url) const {
    auto u = decouper_url(url);
    return u && accepte(*u);
}

bool MotifUrl::accepte(const UrlDecoupee& u) const {
    if (u.schema != schema) return false;
    if (!hote) return true;
    if (!u.hote) return false;
    const std::string& h = *u.hote;
    if (*hote == "*") {
        // any host
    } else if (hote->starts_with("*.")) {
        // "*.example.org" gives ".example.org": "a.example.org" matches, but "example.org" does
        // not, because the host must be longer than the suffix.
        std::string_view domaine = std::string_view(*hote).substr(1);  // ".domain"
        if (h.size() <= domaine.size() || !h.ends_with(domaine)) return false;
    } else if (h != *hote) {
        return false;
    }
    if (port && (u.port ? u.port : port_par_defaut(u.schema)) != port) return false;
    return glob_simple(chemin, u.chemin);
}

}  // namespace velquin::plateforme
