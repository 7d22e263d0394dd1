#pragma once
// Files handed to a brand: copies of picked files and files sent from memory.

#include <string>
#include <vector>

#include "lib/pont/arguments.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// Copies each file into the brand's "uploads", under a free name
// ("2-name", "3-name"... when taken). Answers the new paths in order.
Resultat<std::vector<std::string>> ajouter_images(const std::string& marque, const std::vector<std::string>& chemins);

// Keeps ASCII letters, digits, "-", "." and "_"; empty or hidden names are refused.
Resultat<std::string> filtrer_nom_upload(const std::string& nom);

// Writes the raw body to uploads / filtered "nom" header, replacing any file.
Resultat<std::string> ecrire_upload(const Contexte& ctx);

}  // namespace velquin
