/*
 * Manages the folder holding every brand. It copies seed brands from the application resources,
 * lists brands by reading each brand's record, and prepares a brand's working folders. Listing and
 * preparing both seed first, so they see the seeded brands. Preparing installs a model post style
 * into an empty styles folder and fills its placeholders with the brand's name and description. A
 * record is written only when none exists.
 */
#include "lib/marques/marques.hpp"

#include <algorithm>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/marques/copie.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/marques/dossier_marque.hpp"

namespace velquin {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRessourcesIntrouvables = "Dossier des ressources de l'application introuvable.";

// Any error while checking, such as a refused permission, reads as absent.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

void remplacer_tout(std::string& texte, std::string_view motif, std::string_view par) {
    // The search resumes after the inserted text, so a replacement that contains the motif is not
    // replaced again. Replacing "{{NOM}}" by "{{NOM}}x" therefore ends after one pass.
    for (std::size_t i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + par.size()))
        texte.replace(i, motif.size(), par);
}

// An empty or unlistable post styles folder receives the model style.
Resultat<Rien> installer_modele(const fs::path& ressources, const fs::path& skills, const std::string& nom,
                                const std::string& description) {
    std::error_code ec;
    fs::directory_iterator it(skills, ec);
    if (!ec && it != fs::directory_iterator()) return Rien{};
    if (ressources.empty()) return erreur(kRessourcesIntrouvables);
    auto modele = ressources / "modele" / "post-reseaux";
    // Resources without the model are not an error: the styles folder just stays empty.
    if (!present(modele)) return Rien{};
    auto cible = skills / "post-reseaux";
    if (auto r = copier_dossier(modele, cible); !r) return r;
    // A SKILL.md that cannot be read leaves the copied model with its placeholders in place.
    auto texte = lire_texte_utf8(cible / "SKILL.md");
    if (texte) {
        remplacer_tout(*texte, "{{NOM}}", nom);
        remplacer_tout(*texte, "{{DESCRIPTION}}", description);
        // A model text that cannot be written back stays as copied.
        (void)ecrire_octets(cible / "SKILL.md", *texte);
    }
    return Rien{};
}

}  // namespace

Resultat<Rien> dossier_marques(const fs::path& ressources) {
    if (ressources.empty()) return erreur(kRessourcesIntrouvables);
    auto graine = ressources / "marques";
    if (!present(graine)) return Rien{};
    return copier_dossier(graine, dossier_des_marques());
}

void trier_marques(std::vector<Marque>& marques) {
    std::stable_sort(marques.begin(), marques.end(), [](const Marque& a, const Marque& b) { return a.nom < b.nom; });
}

Resultat<std::vector<Marque>> marques(const fs::path& ressources) {
    if (auto r = dossier_marques(ressources); !r) return r.erreur();
    std::vector<Marque> liste;
    std::error_code ec;
    fs::directory_iterator it(dossier_des_marques(), ec);
    // A brands folder that cannot be listed gives an empty list rather than an error.
    if (ec) return liste;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the listing with the brands read so far, still sorted
        // below.
        if (ec) break;
        auto texte = lire_texte_utf8(it->path() / "marque.json");
        if (!texte) continue;
        // Folders whose marque.json is missing, unreadable or invalid are skipped silently.
        if (auto m = lire_marque_json(*texte)) liste.push_back(std::move(*m));
    }
    trier_marques(liste);
    return liste;
}

Resultat<Rien> preparer_marque(const fs::path& ressources, const std::string& marque, const std::string& nom,
                               const std::string& description) {
    if (auto r = dossier_marques(ressources); !r) return r;
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    for (const char* sous : {"posts", "uploads", "sorties", ".claude/skills"})
        if (auto r = creer_dossiers(*dossier / sous); !r) return r;
    if (auto r = installer_modele(ressources, *dossier / ".claude" / "skills", nom, description); !r) return r;
    auto fiche = *dossier / "marque.json";
    // The record is written once; a failure leaves the brand without it.
    if (!present(fiche)) (void)ecrire_octets(fiche, texte_marque_json(Marque{marque, nom, description, ""}));
    return Rien{};
}

// With no brand this answers the base folder. The folder is created in either case before its path
// is returned as text.
Resultat<std::string> dossier(const std::optional<std::string>& marque) {
    fs::path chemin = dossier_base();
    if (marque) {
        auto d = dossier_marque(*marque);
        if (!d) return d.erreur();
        chemin = *d;
    }
    if (auto r = creer_dossiers(chemin); !r) return r.erreur();
    return texte_chemin(chemin);
}

}  // namespace velquin
