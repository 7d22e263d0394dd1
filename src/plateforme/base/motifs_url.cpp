#include "plateforme/base/motifs_url.hpp"

#include <algorithm>
#include <cctype>

namespace velquin::plateforme {

namespace {

std::string minuscules(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return std::tolower(c); });
    return r;
}

bool schema_valide(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool glob_simple(std::string_view motif, std::string_view texte) {
    if (motif.ends_with("*")) return texte.starts_with(motif.substr(0, motif.size() - 1));
    return motif == texte;
}

}  // namespace

std::optional<UrlDecoupee> decouper_url(std::string_view url) {
    for (unsigned char c : url)
        if (c <= 32 || c == 127) return std::nullopt;
    auto deux_points = url.find(':');
    if (deux_points == std::string_view::npos || !schema_valide(url.substr(0, deux_points))) return std::nullopt;
    UrlDecoupee u;
    u.schema = minuscules(url.substr(0, deux_points));
    std::string_view reste = url.substr(deux_points + 1);
    if (reste.starts_with("//")) {
        reste.remove_prefix(2);
        auto fin = reste.find_first_of("/?#");
        std::string_view autorite = reste.substr(0, fin);
        if (auto at = autorite.rfind('@'); at != std::string_view::npos) autorite.remove_prefix(at + 1);
        if (autorite.starts_with("[")) {
            auto ferme = autorite.find(']');
            if (ferme == std::string_view::npos) return std::nullopt;
            autorite = autorite.substr(0, ferme + 1);
        } else if (auto port = autorite.find(':'); port != std::string_view::npos) {
            autorite = autorite.substr(0, port);
        }
        if (autorite.empty()) return std::nullopt;
        u.hote = minuscules(autorite);
        reste = fin == std::string_view::npos ? std::string_view{} : reste.substr(fin);
    }
    auto fin_chemin = reste.find_first_of("?#");
    u.chemin = std::string(reste.substr(0, fin_chemin));
    if (u.chemin.empty() && u.hote) u.chemin = "/";
    return u;
}

std::optional<MotifUrl> MotifUrl::lire(std::string_view motif) {
    auto deux_points = motif.find(':');
    if (deux_points == std::string_view::npos) return std::nullopt;
    MotifUrl m;
    m.schema = minuscules(motif.substr(0, deux_points));
    std::string_view reste = motif.substr(deux_points + 1);
    if (!reste.starts_with("//")) {
        if (reste != "*") return std::nullopt;
        m.chemin = "*";
        return m;
    }
    reste.remove_prefix(2);
    auto barre = reste.find('/');
    m.hote = minuscules(reste.substr(0, barre));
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
        std::string_view domaine = std::string_view(*hote).substr(1);  // ".domain"
        if (h.size() <= domaine.size() || !h.ends_with(domaine)) return false;
    } else if (h != *hote) {
        return false;
    }
    return glob_simple(chemin, u.chemin);
}

}  // namespace velquin::plateforme
