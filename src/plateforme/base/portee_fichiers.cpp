#include "plateforme/base/portee_fichiers.hpp"

#include <cstdlib>
#include <optional>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/texte/pourcent.hpp"

namespace velquin::plateforme {

std::filesystem::path resoudre_motif_chemin(std::string_view motif) {
    auto home = dossier_personnel();
    // With no home directory, "$HOME/x" becomes the relative "x", which reel_dans_motifs skips as
    // not absolute.
    std::filesystem::path maison = home ? *home : std::filesystem::path();
    auto remplacer = [&](std::string_view var, const std::filesystem::path& par) -> std::optional<std::filesystem::path> {
        if (!motif.starts_with(var)) return std::nullopt;
        std::string_view reste = motif.substr(var.size());
        // The next character must be '/', so "$HOMEX" is not expanded. The leading slashes are
        // removed because "/" joined to a path would replace it.
        if (!reste.empty() && reste.front() != '/') return std::nullopt;
        while (!reste.empty() && reste.front() == '/') reste.remove_prefix(1);
        return par / std::string(reste);
    };
    std::filesystem::path documents = maison / "Documents";
    // The environment value is used only when it is absolute.
    if (const char* d = std::getenv("XDG_DOCUMENTS_DIR"); d != nullptr && *d == '/') documents = d;
    // $DOCUMENT is tried first, then $HOME; anything else is taken as written.
    if (auto p = remplacer("$DOCUMENT", documents)) return *p;
    if (auto p = remplacer("$HOME", maison)) return *p;
    return std::filesystem::path(std::string(motif));
}

bool reel_dans_motifs(const std::filesystem::path& reel, const std::vector<std::string>& motifs) {
    std::error_code ec;
    for (const auto& m : motifs) {
        std::string_view vue = m;
        if (!vue.ends_with("/**")) continue;
        auto dossier = resoudre_motif_chemin(vue.substr(0, vue.size() - 3));
        if (!dossier.is_absolute()) continue;
        auto base = std::filesystem::weakly_canonical(dossier, ec);
        if (ec) continue;
        // Inside base, the relative path does not start with ".."; base itself gives ".", so the
        // folder matches too. An unrelated root gives an empty result.
        auto rel = reel.lexically_relative(base);
        if (!rel.empty() && *rel.begin() != ".." ) return true;
    }
    return false;
}

bool chemin_dans_motifs(const std::filesystem::path& chemin, const std::vector<std::string>& motifs) {
    std::error_code ec;
    if (!chemin.is_absolute()) return false;
    auto reel = std::filesystem::weakly_canonical(chemin, ec);
    return !ec && reel_dans_motifs(reel, motifs);
}

FichierLocal resoudre_fichier_local(std::string_view chemin_requete, const std::vector<std::string>& portee) {
    // Decoded before resolving, so "%2e%2e" becomes ".." and is resolved by canonical; an embedded
    // NUL is refused.
    std::string chemin = decoder_pourcents(chemin_requete);
    if (chemin.empty() || chemin.front() != '/' || chemin.find('\0') != std::string::npos)
        return {RefusFichierLocal::chemin_invalide, "Chemin invalide"};
    std::error_code ec;
    // canonical requires the file to exist and follows symlinks, so a link leading out of scope is
    // refused.
    auto reel = std::filesystem::canonical(chemin, ec);
    if (ec) return {RefusFichierLocal::introuvable, "Fichier introuvable"};
    if (!reel_dans_motifs(reel, portee)) return {RefusFichierLocal::hors_portee, "Accès refusé"};
    return reel;
}

}  // namespace velquin::plateforme
