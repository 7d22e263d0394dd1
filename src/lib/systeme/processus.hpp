#pragma once
// Child processes started without a shell: explicit arguments and
// environment, an optional working folder, and each standard stream inherited,
// tied to the null device or to a pipe.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/systeme/descripteur.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

enum class Canal { herite, nul, tube };

struct CommandeEnfant {
    std::string programme;
    std::vector<std::string> arguments;
    // Name and value, in the order they are handed to the child.
    std::vector<std::pair<std::string, std::string>> environnement;
    std::optional<std::filesystem::path> dossier;
    Canal entree = Canal::herite;
    Canal sortie = Canal::herite;
    Canal erreurs = Canal::herite;

    CommandeEnfant& arg(std::string a) {
        arguments.push_back(std::move(a));
        return *this;
    }
    // Sets a variable, replacing an earlier value of that name.
    CommandeEnfant& variable(const std::string& nom, std::string valeur);

    // argv and envp as the system wants them.
    std::vector<std::string> argv() const;
    std::vector<std::string> envp() const;
};

struct EnfantDemarre {
    pid_t pid = -1;
    Descripteur sortie;   // read end, when the output is a pipe
    Descripteur erreurs;  // read end, when the error output is a pipe
};

// Starts the child; the system error's text when it cannot run.
Resultat<EnfantDemarre> demarrer_enfant(const CommandeEnfant& commande);

// Waits for the child to end and reaps it; its raw wait status.
Resultat<int> attendre_fin(pid_t pid);

// Ended normally with exit code 0.
bool reussite(int statut);

// Runs to its end with the streams the command sets.
Resultat<int> executer_enfant(const CommandeEnfant& commande);

struct Capture {
    int statut = 0;
    std::string sortie;
    std::string erreurs;
};

// Runs to its end with input from the null device and both outputs captured.
Resultat<Capture> executer_capture(CommandeEnfant commande);

// Lists of C strings for exec, kept alive by the vectors they point into.
std::vector<char*> pointeurs(std::vector<std::string>& textes);

}  // namespace velquin
