/*
 * Decides, from a window's grants, whether a plugin operation, a URL or a path is allowed. Each
 * check scans every grant and keeps those naming the window. The first grant that allows the
 * request settles it, and grants never deny.
 */
#include "plateforme/base/permissions.hpp"

#include <algorithm>
#include <array>
#include <system_error>
#include <utility>

#include "plateforme/base/motifs_url.hpp"
#include "plateforme/base/portee_fichiers.hpp"

namespace velquin::plateforme {

namespace {

// Exact comparison of window names.
bool permis_pour(const Autorisation& a, std::string_view fenetre) { return a.fenetre == fenetre; }

bool a_permission(const Autorisation& a, std::string_view p) {
    return std::find(a.permissions.begin(), a.permissions.end(), p) != a.permissions.end();
}

// Patterns granted by opener:default.
constexpr std::array<std::string_view, 4> kUrlsParDefaut{"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

// A local-only grant is skipped for non-local content; any one of requises is enough, and an empty
// requises allows nothing.
bool appel_permis(const std::vector<Autorisation>& grants, std::string_view fenetre, bool contenu_local,
                  std::span<const std::string_view> requises) {
    for (const auto& a : grants) {
        if (!permis_pour(a, fenetre) || (a.contenu_local_seulement && !contenu_local)) continue;
        for (auto p : requises)
            if (a_permission(a, p)) return true;
    }
    return false;
}

namespace {

// The default URL patterns, read once.
const std::vector<MotifUrl>& motifs_par_defaut() {
    // Parsed once on first use, and a pattern that does not read is dropped.
    static const std::vector<MotifUrl> motifs = [] {
        std::vector<MotifUrl> r;
        for (auto m : kUrlsParDefaut)
            if (auto motif = MotifUrl::lire(m)) r.push_back(std::move(*motif));
        return r;
    }();
    return motifs;
}

}  // namespace

// The URL is split once; the allow-open-url patterns are read again on each call, and any that do
// not read are ignored.
bool url_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre, std::string_view url) {
    auto u = decouper_url(url);
    if (!u) return false;
    for (const auto& a : grants) {
        if (!permis_pour(a, fenetre)) continue;
        if (a_permission(a, "opener:default"))
            for (const auto& motif : motifs_par_defaut())
                if (motif.accepte(*u)) return true;
        if (a_permission(a, "opener:allow-open-url"))
            for (const auto& m : a.urls_ouvrables)
                if (auto motif = MotifUrl::lire(m); motif && motif->accepte(*u)) return true;
    }
    return false;
}

bool chemin_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                     const std::filesystem::path& chemin) {
    std::error_code ec;
    // Relative paths are refused. weakly_canonical resolves symlinks and ".." in the existing part
    // so the scope check sees the real location; a failure refuses.
    if (!chemin.is_absolute()) return false;
    auto reel = std::filesystem::weakly_canonical(chemin, ec);
    return !ec && chemin_reel_ouvrable(grants, fenetre, reel);
}

bool chemin_reel_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                          const std::filesystem::path& reel) {
    for (const auto& a : grants)
        if (permis_pour(a, fenetre) && a_permission(a, "opener:allow-open-path") &&
            reel_dans_motifs(reel, a.chemins_ouvrables))
            return true;
    return false;
}

}  // namespace velquin::plateforme
