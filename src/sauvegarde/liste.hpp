#pragma once
// The finished archives of an enterprise's backups folder: listing, newest
// first, and pruning of the older archives of one prefix.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/pont/commande.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

struct SauvegardeLocale {
    std::string nom;
    std::string chemin;
    std::uint64_t taille = 0;
    std::uint64_t date = 0;
    std::filesystem::path fichier;  // the real path, whatever its bytes
};

// Files whose name ends in ".zip" in any case, newest first (stable). A
// missing or unreadable folder is an empty list.
Resultat<std::vector<SauvegardeLocale>> lister_sauvegardes(std::string_view slug);

// Appends `,"cle":n` (no comma for the object's first member).
void ecrire_champ_nombre(std::string& sortie, bool premier, std::string_view cle, std::uint64_t n);

// The list as a JSON array of objects {nom, chemin, taille, date}.
std::string json_sauvegardes(const std::vector<SauvegardeLocale>& liste);

// The command: pulls `slug` and answers the array written above.
Operation operation_sauvegardes_locales();

// Deletes the matching archives past the `garder` newest (0 keeps 1);
// answers how many deletions succeeded.
Resultat<std::size_t> sauvegarde_ranger(const std::string& slug, const std::string& prefixe, std::size_t garder);

}  // namespace velquin
