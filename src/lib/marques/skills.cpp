/*
 * Lists, reads and writes a brand's post styles, each a folder holding a SKILL.md. Listing reads
 * every style folder's SKILL.md, pulls its description line and sorts the result by folder name.
 * Folders without a readable SKILL.md are left out. Reading and writing check the style name
 * first, and writing copies the former text aside before replacing it.
 */
#include "lib/marques/skills.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichier_texte.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

namespace fs = std::filesystem;

void to_json(JsonOrdonne& j, const FicheSkill& f) {
    j = JsonOrdonne::object();
    j["nom"] = f.nom;
    j["description"] = f.description;
}

std::string description_skill(std::string_view texte) {
    constexpr std::string_view kCle = "description:";
    while (!texte.empty()) {
        std::size_t fin = texte.find('\n');
        std::string_view ligne = texte.substr(0, fin);
        // The CR before a LF is dropped, so CRLF files match the same way LF files do.
        if (fin != std::string_view::npos && !ligne.empty() && ligne.back() == '\r') ligne.remove_suffix(1);
        // Only a line starting exactly with the key counts, with no leading space allowed: "
        // description: x" is passed over.
        if (ligne.starts_with(kCle)) {
            auto d = rogner(ligne.substr(kCle.size()));
            while (!d.empty() && d.front() == '"') d.remove_prefix(1);
            while (!d.empty() && d.back() == '"') d.remove_suffix(1);
            return std::string(d);
        }
        if (fin == std::string_view::npos) break;
        texte.remove_prefix(fin + 1);
    }
    return {};
}

void trier_skills(std::vector<FicheSkill>& fiches) {
    std::stable_sort(fiches.begin(), fiches.end(),
                     [](const FicheSkill& a, const FicheSkill& b) { return a.nom < b.nom; });
}

Resultat<std::vector<FicheSkill>> skills(const std::string& marque) {
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    std::vector<FicheSkill> fiches;
    std::error_code ec;
    // A path containing a NUL byte cannot be handed to the system, so it is answered as no styles
    // rather than as an error.
    if (chemin_avec_nul(*dossier)) return fiches;
    fs::directory_iterator it(*dossier, ec);
    if (ec) return fiches;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        auto texte = lire_texte_utf8(it->path() / "SKILL.md");
        // Entries without a readable SKILL.md, plain files included, are left out.
        if (!texte) continue;
        fiches.push_back({texte_chemin(it->path().filename()), description_skill(*texte)});
    }
    trier_skills(fiches);
    return fiches;
}

Resultat<std::string> skill_lire(const std::string& marque, const std::string& nom) {
    if (auto r = valider_nom_skill(nom); !r) return r.erreur();
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    return lire_texte_utf8(*dossier / nom / "SKILL.md");
}

Resultat<Rien> skill_ecrire(const std::string& marque, const std::string& nom, const std::string& contenu) {
    if (auto r = valider_nom_skill(nom); !r) return r;
    auto dossier = dossier_skills(marque);
    if (!dossier) return dossier.erreur();
    auto style = *dossier / nom;
    if (auto r = creer_dossiers(style); !r) return r;
    // Keeps the previous text; nothing to keep when there is none.
    (void)copier_fichier(style / "SKILL.md", style / "SKILL.avant.md");
    return ecrire_octets(style / "SKILL.md", contenu);
}

}  // namespace velquin
