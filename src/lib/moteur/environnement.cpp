/*
 * Builds the environment for child processes and finds programs on disk. A child command starts
 * from the current environment, drops the engine's marker variables and sets PATH to the extended
 * search path. Finding the engine tries fixed install places first, then searches that extended
 * path.
 */
#include "lib/moteur/environnement.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "lib/fichiers/chemins.hpp"

extern char** environ;

namespace velquin {

namespace {

// Current environment as name/value pairs; entries without "=" are skipped.
std::vector<std::pair<std::string, std::string>> environnement_courant() {
    std::vector<std::pair<std::string, std::string>> v;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entree(*e);
        auto egal = entree.find('=');
        // An entry starting with "=" has an empty name and is skipped as well, so "=x" gives
        // nothing.
        if (egal == std::string_view::npos || egal == 0) continue;
        v.emplace_back(std::string(entree.substr(0, egal)), std::string(entree.substr(egal + 1)));
    }
    return v;
}

bool executable(const std::filesystem::path& p) {
    struct stat s{};
    // Requires a regular file the user may execute. A folder with execute permission would pass
    // the access check alone.
    return ::stat(p.c_str(), &s) == 0 && S_ISREG(s.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

}  // namespace

bool est_variable_claude(std::string_view nom) {
    return nom == "CLAUDECODE" || nom == "CLAUDE_PID" || nom == "CLAUDE_EFFORT" || nom == "ANTHROPIC_BASE_URL" ||
           nom.starts_with("CLAUDE_CODE_") || nom.starts_with("CLAUDE_AGENT_SDK");
}

std::vector<std::string> variables_claude_heritees() {
    std::vector<std::string> noms;
    for (auto& [nom, valeur] : environnement_courant())
        if (est_variable_claude(nom)) noms.push_back(nom);
    return noms;
}

CommandeEnfant commande_outil(const std::string& programme) {
    CommandeEnfant c;
    c.programme = programme;
    c.environnement = environnement_courant();
    std::erase_if(c.environnement, [](const auto& e) { return est_variable_claude(e.first); });
    c.variable("PATH", chemin_etendu());
    return c;
}

std::optional<std::filesystem::path> chercher_executable(std::string_view nom, std::string_view chemin) {
    while (true) {
        auto deux_points = chemin.find(':');
        auto entree = chemin.substr(0, deux_points);
        // Empty entries are skipped, not read as the current folder: "::/bin" tries only /bin.
        if (!entree.empty()) {
            auto candidat = std::filesystem::path(std::string(entree)) / std::string(nom);
            if (executable(candidat)) return candidat;
        }
        if (deux_points == std::string_view::npos) return std::nullopt;
        chemin.remove_prefix(deux_points + 1);
    }
}

std::optional<std::filesystem::path> trouver_claude() {
    auto home = dossier_personnel();
    // Without a home folder the candidate stays a relative path, resolved against the current
    // folder.
    auto sous_home = [&](const char* sous) { return home ? *home / sous : std::filesystem::path(sous); };
    const std::filesystem::path candidats[] = {sous_home(".local/bin/claude"), sous_home(".claude/local/claude"),
                                               "/opt/homebrew/bin/claude", "/usr/local/bin/claude"};
    for (const auto& c : candidats) {
        struct stat s{};
        // The fixed places only need to exist, not to be executable; the path search below checks
        // both.
        if (::stat(c.c_str(), &s) == 0) return c;
    }
    return chercher_executable("claude", chemin_etendu());
}

}  // namespace velquin
