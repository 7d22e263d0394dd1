#pragma once
// The permission grants of the window and their matching: which plugin
// calls the page may make, which URLs it may open, which paths.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/base/resultat.hpp"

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

// A grant: the permission identifiers given to one window's local content,
// with the URL and path lists of the scoped ones.
struct Autorisation {
    std::string fenetre;
    bool contenu_local_seulement = true;
    std::vector<std::string> permissions;
    std::vector<std::string> urls_ouvrables;    // opener:allow-open-url
    std::vector<std::string> chemins_ouvrables; // opener:allow-open-path
};

// The permissions that each allow a plugin call ("plugin:dialog|open" ->
// "dialog:default"); empty for a call no permission grants.
std::span<const std::string_view> permissions_requises(std::string_view commande);

// Whether the grants allow `commande` from window `fenetre` showing local content.
bool appel_permis(const std::vector<Autorisation>& grants, std::string_view fenetre, bool contenu_local,
                  std::string_view commande);

// Whether opener may open this URL: the default list, then allow-open-url.
bool url_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre, std::string_view url);

// Replaces "$HOME" and "$DOCUMENT" at the start of a path pattern.
std::filesystem::path resoudre_motif_chemin(std::string_view motif);

// Whether `chemin`, with its links and ".." resolved, lies in the folder a
// pattern "<folder>/**" names (the folder itself included).
bool chemin_dans_motifs(const std::filesystem::path& chemin, const std::vector<std::string>& motifs);

// Why a local-file request was refused.
enum class RefusFichierLocal { aucun, chemin_invalide, introuvable, hors_portee };

// The resolved file, or the refusal's text with its kind.
struct FichierLocal : Resultat<std::filesystem::path> {
    FichierLocal(std::filesystem::path reel) : Resultat(std::move(reel)) {}
    FichierLocal(RefusFichierLocal r, std::string texte) : Resultat(velquin::erreur(std::move(texte))), refus(r) {}
    RefusFichierLocal refus = RefusFichierLocal::aucun;
};

// The file a local-file request names (percent-escaped absolute path), with
// its links and ".." resolved; refused unless it lies in the scope.
FichierLocal resoudre_fichier_local(std::string_view chemin_requete, const std::vector<std::string>& portee);

// Whether opener may open this path.
bool chemin_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                     const std::filesystem::path& chemin);

// As chemin_ouvrable, for a path already canonical.
bool chemin_reel_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                          const std::filesystem::path& reel);

}  // namespace velquin::plateforme
