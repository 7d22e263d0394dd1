/*
 * Finds the user's home folder, from HOME or else the password database, and builds two things
 * from it: the base data folder and an extended search path. Text for the interface goes through
 * utf8_remplacer.
 */
#include "lib/fichiers/chemins.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "lib/texte/utf8.hpp"

namespace velquin {

std::optional<std::filesystem::path> dossier_personnel() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::filesystem::path(home);
    // sysconf returns -1 when it gives no size; a 16384-byte buffer is used then.
    long taille = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> tampon(taille > 0 ? static_cast<std::size_t>(taille) : 16384);
    passwd entree{};
    passwd* trouve = nullptr;
    // getpwuid_r can return 0 with trouve null when there is no entry, so both are checked. An
    // empty pw_dir counts as unknown.
    if (getpwuid_r(getuid(), &entree, tampon.data(), tampon.size(), &trouve) == 0 && trouve != nullptr &&
        trouve->pw_dir != nullptr && *trouve->pw_dir != '\0')
        return std::filesystem::path(trouve->pw_dir);
    return std::nullopt;
}

std::filesystem::path dossier_base() {
    auto home = dossier_personnel();
    if (!home) return "Pelmora";
    return *home / "Documents" / "Pelmora";
}

std::string chemin_etendu() {
    auto home = dossier_personnel();
    auto sous_home = [&](const char* sous) {
        return home ? utf8_remplacer((*home / sous).native()) : std::string(sous);
    };
    std::string s = sous_home(".local/bin") + ":" + sous_home(".cargo/bin") + ":" + sous_home(".npm-global/bin") +
                    ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    // The fixed folders come first, so they win on lookup. An inherited PATH that is not valid
    // UTF-8 is left out whole.
    if (const char* path = std::getenv("PATH"); path != nullptr && utf8_valide(path)) {
        s += ":";
        s += path;
    }
    return s;
}

std::string texte_chemin(const std::filesystem::path& p) { return utf8_remplacer(p.native()); }

}  // namespace velquin
