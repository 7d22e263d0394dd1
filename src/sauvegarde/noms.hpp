#pragma once
// Naming rules of backups: the backups folder of an enterprise, the archive's
// own name, and the entry names inside an archive.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin {

// base folder / "Sauvegardes" / the slug's letters, digits, "-" and "_".
// "Entreprise invalide" when none is left. Creates nothing.
Resultat<std::filesystem::path> dossier_sauvegardes(std::string_view slug);

// The archive name kept from `nom` (ASCII letters, digits, " ", "-", ".",
// "_"); "Nom de sauvegarde invalide" unless it is a visible ".zip" name.
Resultat<std::string> nom_sauvegarde(std::string_view nom);

// Ends with ".zip" in any letter case.
bool finit_par_zip(std::string_view s);

// A path chosen by the user: absolute, with the extension "zip" in any case.
bool chemin_zip_choisi(std::string_view chemin);

// "a\b/../c.txt" -> "a/b/c.txt", made unique among `noms` with the form
// "{} ({}){}", and recorded there. "Nom de fichier vide" when nothing is left.
Resultat<std::string> nom_unique_archive(std::set<std::string>& noms, std::string_view nom);

// "%" and two hexadecimal digits give that byte; any other "%" stays; the
// bytes are then read as UTF-8 with U+FFFD for invalid sequences.
std::string decoder_pourcent(std::string_view s);

}  // namespace velquin
