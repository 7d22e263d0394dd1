#pragma once
// The brand and post style name rules and the folders they lead to.

#include <filesystem>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr const char* kMarqueInvalide = "Marque invalide";
inline constexpr const char* kNomSkillInvalide =
    "Nom de skill : lettres, chiffres et tirets seulement (ex. story-promo).";

// base folder / "marques": where every brand folder lives.
std::filesystem::path dossier_des_marques();

// base folder / "marques" / name, or "Marque invalide" for an empty name or
// one holding ".", "/" or "\". Creates nothing.
Resultat<std::filesystem::path> dossier_marque(std::string_view marque);

// brand folder / ".claude" / "skills", with the same failure.
Resultat<std::filesystem::path> dossier_skills(std::string_view marque);

// Not empty, only ASCII letters, digits and "-".
Resultat<Rien> valider_nom_skill(std::string_view nom);

}  // namespace velquin
