#pragma once
// A brand's post styles: listing, reading and writing their "SKILL.md".

#include <string>
#include <string_view>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct FicheSkill {
    std::string nom;
    std::string description;
};

void to_json(JsonOrdonne& j, const FicheSkill& f);

// The first line beginning with "description:", trimmed, its surrounding
// double quotes all removed; empty when there is none.
std::string description_skill(std::string_view texte);

// Stable, by `nom` compared byte by byte.
void trier_skills(std::vector<FicheSkill>& fiches);

Resultat<std::vector<FicheSkill>> skills(const std::string& marque);
Resultat<std::string> skill_lire(const std::string& marque, const std::string& nom);
// Keeps the previous text as "SKILL.avant.md".
Resultat<Rien> skill_ecrire(const std::string& marque, const std::string& nom, const std::string& contenu);

}  // namespace velquin
