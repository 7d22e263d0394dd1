/*
 * Builds brand and skill folder paths under the base folder and checks the names that lead there;
 * nothing on disk is touched.
 */
#include "lib/marques/dossier_marque.hpp"

#include "lib/fichiers/chemins.hpp"

namespace velquin {

std::filesystem::path dossier_des_marques() { return dossier_base() / "marques"; }

Resultat<std::filesystem::path> dossier_marque(std::string_view marque) {
    // Keeps the name to one component inside "marques": "..", "a/b", "a\b" and "x.y" are all
    // refused.
    if (marque.empty() || marque.find_first_of("./\\") != std::string_view::npos) return erreur(kMarqueInvalide);
    return dossier_des_marques() / std::filesystem::path(std::string(marque));
}

Resultat<std::filesystem::path> dossier_skills(std::string_view marque) {
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier;
    return *dossier / ".claude" / "skills";
}

// Checks byte by byte, so any non-ASCII byte is refused: "story-promo" passes and "story_promo"
// fails.
Resultat<Rien> valider_nom_skill(std::string_view nom) {
    auto permis = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    };
    if (nom.empty()) return erreur(kNomSkillInvalide);
    for (unsigned char c : nom)
        if (!permis(c)) return erreur(kNomSkillInvalide);
    return Rien{};
}

}  // namespace velquin
