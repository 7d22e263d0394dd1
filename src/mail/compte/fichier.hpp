#pragma once
// Account files "mail-<key>.json" in the application data folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"
#include "lib/pont/application.hpp"
#include "mail/compte/compte.hpp"

namespace velquin::mail {

inline constexpr const char* kEntrepriseInvalide = "Entreprise invalide";

// A key is valid when it is not empty and holds none of '\', '/' and '.'.
bool cle_valide(std::string_view cle);

// The key's account file, the data folder being created (with its parents)
// when missing: "Entreprise invalide", "unknown path" when the application
// has no data folder, or the system's text.
Resultat<std::filesystem::path> chemin_compte(const Application& app, std::string_view cle);

// Writes the account file whole through a temporary file of the same folder
// renamed over it, then syncs the folder: a crash leaves the old file or the
// new one, never half of one. The file is 0600 and the folder loses any
// access of other users; temporary files a killed write left are removed.
// The system's text on failure.
Resultat<Rien> enregistrer_compte(const std::filesystem::path& chemin, const Compte& compte);

// One row of the mailbox list.
struct CompteEnregistre {
    std::string cle;
    Compte compte;
};
void to_json(JsonOrdonne& j, const CompteEnregistre& c);

// The readable account files of the folder whose key is the slug or begins
// with "<slug>~", in listing order; unreadable entries and files are skipped.
std::vector<CompteEnregistre> lister_comptes(const std::filesystem::path& dossier, std::string_view slug);

// Stable sort by the keys' order numbers.
void trier_comptes(std::vector<CompteEnregistre>& comptes);

}  // namespace velquin::mail
