#include "lib/pont/entetes.hpp"

#include <algorithm>
#include <cctype>

namespace velquin {

namespace {

bool meme_nom(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const std::string* chercher_entete(const Entetes& entetes, std::string_view nom) {
    auto it = std::find_if(entetes.begin(), entetes.end(), [&](const auto& e) { return meme_nom(e.first, nom); });
    return it != entetes.end() ? &it->second : nullptr;
}

Resultat<std::string> entete_requise(const Entetes& entetes, std::string_view nom) {
    auto manquant = erreur(std::string(nom) + " manquant");
    const std::string* valeur = chercher_entete(entetes, nom);
    if (valeur == nullptr) return manquant;
    for (unsigned char c : *valeur)
        if (c != '\t' && (c < 32 || c > 126)) return manquant;
    return *valeur;
}

Resultat<const Octets*> corps_brut(const Requete& requete) {
    if (!requete.brute()) return erreur("Fichier vide");
    return &requete.octets();
}

}  // namespace velquin
