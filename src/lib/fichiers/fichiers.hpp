#pragma once
// The interface's file, time and log commands.

#include <cstdint>
#include <string>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

inline constexpr std::uint64_t kTailleMaxLecture = 15u * 1024u * 1024u;

// The system calls would cut such a path short and reach another file.
inline constexpr const char* kCheminAvecNul = "file name contained an unexpected NUL byte";

// The whole file in standard base64, as a JSON string; at most 15 MiB.
Resultat<JsonTexte> lire_fichier(const std::string& chemin);

// Decodes strictly first, then creates or truncates the file.
Resultat<Rien> ecrire_fichier(const std::string& chemin, const std::string& base64);

// Whole seconds since 1970-01-01 UTC, 0 before.
std::uint64_t maintenant();

// Appends "[{seconds}] {first 8000 code points}\n" to erreurs.log; never fails.
Rien journal_erreur(const std::string& texte);

}  // namespace velquin
