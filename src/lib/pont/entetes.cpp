/*
 * Header helpers for raw-body commands. Lookup is a linear, case-insensitive search that returns
 * the first match. A required header is rejected with the same "manquant" text whether it is
 * absent or holds a byte outside tab and 32–126. The raw payload is handed out by pointer.
 */
#include "lib/pont/entetes.hpp"

#include <algorithm>

#include "lib/texte/casse.hpp"

namespace velquin {

const std::string* chercher_entete(const Entetes& entetes, std::string_view nom) {
    // With duplicate names, the first one in order wins.
    auto it = std::find_if(entetes.begin(), entetes.end(), [&](const auto& e) { return egal_ascii_sans_casse(e.first, nom); });
    return it != entetes.end() ? &it->second : nullptr;
}

Resultat<std::string> entete_requise(const Entetes& entetes, std::string_view nom) {
    auto manquant = erreur(std::string(nom) + " manquant");
    const std::string* valeur = chercher_entete(entetes, nom);
    if (valeur == nullptr) return manquant;
    // A value holding a newline, for example, is reported as missing.
    for (unsigned char c : *valeur)
        if (c != '\t' && (c < 32 || c > 126)) return manquant;
    return *valeur;
}

Resultat<const Octets*> corps_brut(const Requete& requete) {
    if (!requete.brute()) return erreur("Fichier vide");
    return &requete.octets();
}

}  // namespace velquin
