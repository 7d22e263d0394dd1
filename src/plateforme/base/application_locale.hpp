#pragma once
// Where the application's folders are on this machine.

#include <filesystem>

namespace velquin {

inline constexpr const char* kIdentifiant = "fr.pelmora.app";

// $XDG_DATA_HOME/fr.pelmora.app, else ~/.local/share/fr.pelmora.app.
std::filesystem::path dossier_donnees_application();

// VELQUIN_RESSOURCES when set; else the installed share/velquin beside the
// program; else the source tree's config folder (build tree runs).
std::filesystem::path dossier_ressources_application();

}  // namespace velquin
