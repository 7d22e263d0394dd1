/*
 * Places files in a brand's "uploads" folder, either by copying files picked on disk or by writing
 * a request body. Both routes go through dossier_uploads, which checks the brand name through
 * dossier_marque and creates the folder. A copied file gets an unused name from place_libre. A
 * sent file keeps its filtered name and replaces any file already there. The first failure ends a
 * call, and files copied before it stay in place.
 */
#include "lib/livraisons/depot.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/livraisons/parcours.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/pont/entetes.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

// Parents are created too. A refused brand name or a failed creation comes back as the error,
// before anything is copied or written.
Resultat<fs::path> dossier_uploads(const std::string& marque) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier;
    auto uploads = *dossier / "uploads";
    if (auto r = creer_dossiers(uploads); !r) return r.erreur();
    return uploads;
}

// Tries "nom", then "2-nom", "3-nom" and so on until no entry exists. For example, with "a.png"
// and "2-a.png" taken, the answer is "3-a.png". An error from exists counts as no entry and ends
// the search.
fs::path place_libre(const fs::path& uploads, const std::string& nom) {
    std::error_code ec;
    fs::path cible = uploads / nom;
    for (unsigned n = 2; fs::exists(cible, ec); ++n) cible = uploads / (std::to_string(n) + "-" + nom);
    return cible;
}

}  // namespace

Resultat<std::vector<std::string>> ajouter_images(const std::string& marque, const std::vector<std::string>& chemins) {
    auto uploads = dossier_uploads(marque);
    if (!uploads) return uploads.erreur();
    std::vector<std::string> copies;
    for (const auto& chemin : chemins) {
        // A path that ends in no name, such as "dir/..", gives an empty name. That stops the loop
        // with an error, and the earlier copies stay.
        std::string nom = utf8_remplacer(nom_fichier(chemin));
        if (nom.empty()) return erreur("fichier");
        fs::path cible = place_libre(*uploads, nom);
        if (auto r = copier_fichier(chemin, cible); !r) return r.erreur();
        copies.push_back(texte_chemin(cible));
    }
    return copies;
}

// Filters byte by byte, so each byte of a multi-byte letter is dropped: "Été 1.png" becomes
// "t1.png". No "/" survives, and a leading dot is refused, so the name is always one visible entry
// inside uploads.
Resultat<std::string> filtrer_nom_upload(const std::string& nom) {
    std::string filtre;
    for (unsigned char c : nom)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_')
            filtre += static_cast<char>(c);
    if (filtre.empty() || filtre.front() == '.') return erreur("Nom de fichier invalide");
    return filtre;
}

// The folder is created only after the body, both headers and the name filter have passed.
Resultat<std::string> ecrire_upload(const Contexte& ctx) {
    auto corps = corps_brut(ctx.requete);
    if (!corps) return corps.erreur();
    auto marque = entete_requise(ctx.requete.entetes, "marque");
    if (!marque) return marque;
    auto nom = entete_requise(ctx.requete.entetes, "nom");
    if (!nom) return nom;
    auto filtre = filtrer_nom_upload(*nom);
    if (!filtre) return filtre;
    auto uploads = dossier_uploads(*marque);
    if (!uploads) return uploads.erreur();
    fs::path cible = *uploads / *filtre;
    // Views the body's bytes as chars for writing, without copying them.
    const Octets& octets = **corps;
    std::string_view donnees(reinterpret_cast<const char*>(octets.data()), octets.size());
    if (auto r = ecrire_octets(cible, donnees); !r) return r.erreur();
    return texte_chemin(cible);
}

}  // namespace velquin
