#include "plateforme/base/permissions.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "lib/fichiers/chemins.hpp"
#include "plateforme/base/fichiers_embarques.hpp"
#include "lib/texte/pourcent.hpp"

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

bool permis_pour(const Autorisation& a, std::string_view fenetre) { return a.fenetre == fenetre; }

bool a_permission(const Autorisation& a, std::string_view p) {
    return std::find(a.permissions.begin(), a.permissions.end(), p) != a.permissions.end();
}

constexpr std::array<std::string_view, 4> kUrlsParDefaut{"mailto:*", "tel:*", "http://*", "https://*"};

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

std::span<const std::string_view> permissions_requises(std::string_view commande) {
    static const std::pair<std::string_view, std::vector<std::string_view>> table[] = {
        {"plugin:app|version", {"core:app:default"}},
        {"plugin:app|name", {"core:app:default"}},
        {"plugin:app|identifier", {"core:app:default"}},
        {"plugin:event|listen", {"core:event:default"}},
        {"plugin:event|unlisten", {"core:event:default"}},
        {"plugin:event|emit", {"core:event:default"}},
        {"plugin:path|resolve_directory", {"core:path:default"}},
        {"plugin:path|join", {"core:path:default"}},
        {"plugin:window|title", {"core:window:default"}},
        {"plugin:window|inner_size", {"core:window:default"}},
        {"plugin:window|is_maximized", {"core:window:default"}},
        {"plugin:window|toggle_maximize", {"core:window:default"}},
        {"plugin:dialog|open", {"dialog:default"}},
        {"plugin:dialog|save", {"dialog:default"}},
        {"plugin:dialog|message", {"dialog:default"}},
        {"plugin:dialog|ask", {"dialog:default"}},
        {"plugin:dialog|confirm", {"dialog:default"}},
        {"plugin:notification|is_permission_granted", {"notification:default"}},
        {"plugin:notification|request_permission", {"notification:default"}},
        {"plugin:notification|notify", {"notification:default"}},
        {"plugin:opener|open_url", {"opener:default", "opener:allow-open-url"}},
        {"plugin:opener|reveal_item_in_dir", {"opener:default"}},
        {"plugin:opener|open_path", {"opener:allow-open-path"}},
        {"plugin:process|restart", {"process:allow-restart"}},
        {"plugin:process|exit", {"process:allow-exit"}},
        {"plugin:updater|check", {"updater:default"}},
        {"plugin:updater|download", {"updater:default"}},
        {"plugin:updater|install", {"updater:default"}},
        {"plugin:updater|download_and_install", {"updater:default"}},
    };
    for (const auto& [c, p] : table)
        if (c == commande) return p;
    return {};
}

bool appel_permis(const std::vector<Autorisation>& grants, std::string_view fenetre, bool contenu_local,
                  std::string_view commande) {
    auto requises = permissions_requises(commande);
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
    static const std::vector<MotifUrl> motifs = [] {
        std::vector<MotifUrl> r;
        for (auto m : kUrlsParDefaut)
            if (auto motif = MotifUrl::lire(m)) r.push_back(std::move(*motif));
        return r;
    }();
    return motifs;
}

}  // namespace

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

std::filesystem::path resoudre_motif_chemin(std::string_view motif) {
    auto home = dossier_personnel();
    std::filesystem::path maison = home ? *home : std::filesystem::path();
    auto remplacer = [&](std::string_view var, const std::filesystem::path& par) -> std::optional<std::filesystem::path> {
        if (!motif.starts_with(var)) return std::nullopt;
        std::string_view reste = motif.substr(var.size());
        if (!reste.empty() && reste.front() != '/') return std::nullopt;
        while (!reste.empty() && reste.front() == '/') reste.remove_prefix(1);
        return par / std::string(reste);
    };
    std::filesystem::path documents = maison / "Documents";
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d != nullptr && *d == '/') documents = d;
    if (auto p = remplacer("$DOCUMENT", documents)) return *p;
    if (auto p = remplacer("$HOME", maison)) return *p;
    return std::filesystem::path(std::string(motif));
}

namespace {

// As chemin_dans_motifs, for a path already canonical.
bool reel_dans_motifs(const std::filesystem::path& reel, const std::vector<std::string>& motifs) {
    std::error_code ec;
    for (const auto& m : motifs) {
        std::string_view vue = m;
        if (!vue.ends_with("/**")) continue;
        auto dossier = resoudre_motif_chemin(vue.substr(0, vue.size() - 3));
        if (!dossier.is_absolute()) continue;
        auto base = std::filesystem::weakly_canonical(dossier, ec);
        if (ec) continue;
        auto rel = reel.lexically_relative(base);
        if (!rel.empty() && *rel.begin() != ".." ) return true;
    }
    return false;
}

}  // namespace

bool chemin_dans_motifs(const std::filesystem::path& chemin, const std::vector<std::string>& motifs) {
    std::error_code ec;
    if (!chemin.is_absolute()) return false;
    auto reel = std::filesystem::weakly_canonical(chemin, ec);
    return !ec && reel_dans_motifs(reel, motifs);
}

FichierLocal resoudre_fichier_local(std::string_view chemin_requete, const std::vector<std::string>& portee) {
    std::string chemin = decoder_pourcents(chemin_requete);
    if (chemin.empty() || chemin.front() != '/' || chemin.find('\0') != std::string::npos)
        return {RefusFichierLocal::chemin_invalide, "Chemin invalide"};
    std::error_code ec;
    auto reel = std::filesystem::canonical(chemin, ec);
    if (ec) return {RefusFichierLocal::introuvable, "Fichier introuvable"};
    if (!reel_dans_motifs(reel, portee)) return {RefusFichierLocal::hors_portee, "Accès refusé"};
    return reel;
}

bool chemin_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                     const std::filesystem::path& chemin) {
    std::error_code ec;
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
