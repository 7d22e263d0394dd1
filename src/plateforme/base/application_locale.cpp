/*
 * Locates the application's data and resource folders from environment variables, the home folder
 * and the running program's path.
 */
#include "plateforme/base/application_locale.hpp"

#include <cstdlib>
#include <system_error>

#include "lib/fichiers/chemins.hpp"

#ifndef VELQUIN_DOSSIER_CONFIG_SOURCE
#define VELQUIN_DOSSIER_CONFIG_SOURCE ""
#endif

namespace velquin {

std::filesystem::path dossier_donnees_application() {
    // Only an absolute XDG_DATA_HOME is used; a relative one is ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / kIdentifiant;
    auto home = dossier_personnel();
    // Without a home folder, the path is relative to the current directory.
    return (home ? *home : std::filesystem::path(".")) / ".local" / "share" / kIdentifiant;
}

std::filesystem::path dossier_ressources_application() {
    if (const char* v = std::getenv("VELQUIN_RESSOURCES"); v != nullptr && *v != '\0') return v;
    std::error_code ec;
    // The installed layout is prefix/bin/program, giving prefix/share/velquin, which is accepted
    // only when it holds a "marques" folder.
    auto programme = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        auto installe = programme.parent_path().parent_path() / "share" / "velquin";
        if (std::filesystem::is_directory(installe / "marques", ec)) return installe;
    }
    return VELQUIN_DOSSIER_CONFIG_SOURCE;
}

}  // namespace velquin
