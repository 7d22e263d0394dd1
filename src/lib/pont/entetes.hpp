#pragma once

#include <string>
#include <string_view>

#include "lib/pont/appel.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// The value of a header, its name compared without case; null when absent.
const std::string* chercher_entete(const Entetes& entetes, std::string_view nom);

// One required header of a raw-body command: "{} manquant" when absent or
// when a byte is neither a tab nor from 32 to 126.
Resultat<std::string> entete_requise(const Entetes& entetes, std::string_view nom);

// "Fichier vide" unless the payload is raw bytes.
Resultat<const Octets*> corps_brut(const Requete& requete);

}  // namespace velquin
