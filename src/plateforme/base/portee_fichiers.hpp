#pragma once
// Path scopes: "<folder>/**" patterns with "$HOME" and "$DOCUMENT", and the
// file a local-file request names, checked against its scope.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"

namespace velquin::plateforme {

// Replaces "$HOME" and "$DOCUMENT" at the start of a path pattern.
std::filesystem::path resoudre_motif_chemin(std::string_view motif);

// Whether `chemin`, with its links and ".." resolved, lies in the folder a
// pattern "<folder>/**" names (the folder itself included).
bool chemin_dans_motifs(const std::filesystem::path& chemin, const std::vector<std::string>& motifs);

// As chemin_dans_motifs, for a path already canonical.
bool reel_dans_motifs(const std::filesystem::path& reel, const std::vector<std::string>& motifs);

// Why a local-file request was refused.
enum class RefusFichierLocal { aucun, chemin_invalide, introuvable, hors_portee };

// The resolved file, or the refusal's text with its kind.
struct FichierLocal : Resultat<std::filesystem::path> {
    FichierLocal(std::filesystem::path reel) : Resultat(std::move(reel)) {}
    FichierLocal(RefusFichierLocal r, std::string texte) : Resultat(velquin::erreur(std::move(texte))), refus(r) {}
    RefusFichierLocal refus = RefusFichierLocal::aucun;
};

// The file a local-file request names (percent-escaped absolute path), with
// its links and ".." resolved; refused unless it lies in the scope.
FichierLocal resoudre_fichier_local(std::string_view chemin_requete, const std::vector<std::string>& portee);

}  // namespace velquin::plateforme
