#pragma once
// Whole-file reads and writes with the system's error texts.

#include <filesystem>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr const char* kPasUtf8 = "Le fichier n'est pas du texte UTF-8 valide.";

// A path that holds a NUL byte names no file: every helper below refuses it
// with the system library's text, and listings treat it as unlistable.
bool chemin_avec_nul(const std::filesystem::path& chemin);

// The whole file as text; fails on a read error or on invalid UTF-8.
Resultat<std::string> lire_texte_utf8(const std::filesystem::path& chemin);

// Creates or truncates the file and writes the bytes.
Resultat<Rien> ecrire_octets(const std::filesystem::path& chemin, std::string_view octets);

// Copies a regular file's contents (and permission bits) over `cible`.
Resultat<Rien> copier_fichier(const std::filesystem::path& source, const std::filesystem::path& cible);

// Creates a folder and its missing parents; an existing folder is no error,
// anything else in the way fails with mkdir's own error text.
Resultat<Rien> creer_dossiers(const std::filesystem::path& chemin);

}  // namespace velquin
