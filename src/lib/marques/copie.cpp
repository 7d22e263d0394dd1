/*
 * Copies a folder tree with std::filesystem, creating target folders as it goes and copying only
 * the files whose name is free in the target. Each level lists the source with error codes,
 * recurses into real folders, and passes every other entry to copier_fichier.
 */
#include "lib/marques/copie.hpp"

#include <system_error>

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

namespace fs = std::filesystem;

Resultat<Rien> copier_dossier(const fs::path& source, const fs::path& cible) {
    if (auto r = creer_dossiers(cible); !r) return r;
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return erreur(texte_erreur_systeme(ec));
    // A failed increment ends the iteration, and the check after the loop reports it.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return erreur(texte_erreur_systeme(ec));
        const auto& entree = *it;
        auto nom = entree.path().filename();
        // Does not follow links, so a link to a folder is not treated as a directory here.
        auto statut = entree.symlink_status(ec);
        if (ec) return erreur(texte_erreur_systeme(ec));
        if (fs::is_directory(statut)) {
            if (auto r = copier_dossier(entree.path(), cible / nom); !r) return r;
            continue;
        }
        std::error_code absent;
        // An existing entry of any kind is kept as is. An error from exists counts as absent.
        if (fs::exists(cible / nom, absent)) continue;
        if (auto r = copier_fichier(entree.path(), cible / nom); !r) return r;
    }
    if (ec) return erreur(texte_erreur_systeme(ec));
    return Rien{};
}

}  // namespace velquin
