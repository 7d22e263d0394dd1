#pragma once
// The permission grants of the window: whether they allow a plugin
// operation, and which URLs and paths the opener may open.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::plateforme {

// A grant: the permission identifiers given to one window's local content,
// with the URL and path lists of the scoped ones.
struct Autorisation {
    std::string fenetre;
    bool contenu_local_seulement = true;
    std::vector<std::string> permissions;
    std::vector<std::string> urls_ouvrables;    // opener:allow-open-url
    std::vector<std::string> chemins_ouvrables; // opener:allow-open-path
};

// Whether the grants of window `fenetre` showing local content hold one of
// `requises` (the permissions that allow a plugin operation).
bool appel_permis(const std::vector<Autorisation>& grants, std::string_view fenetre, bool contenu_local,
                  std::span<const std::string_view> requises);

// Whether opener may open this URL: the default list, then allow-open-url.
bool url_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre, std::string_view url);

// Whether opener may open this path.
bool chemin_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                     const std::filesystem::path& chemin);

// As chemin_ouvrable, for a path already canonical.
bool chemin_reel_ouvrable(const std::vector<Autorisation>& grants, std::string_view fenetre,
                          const std::filesystem::path& reel);

}  // namespace velquin::plateforme
