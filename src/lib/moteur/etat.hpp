#pragma once
// The application's shared state: one instance for the whole run.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "lib/systeme/enfants.hpp"

namespace velquin {

// A value behind its own lock, shared by reference-counted handles.
template <class T>
struct SousVerrou {
    std::mutex verrou;
    T valeur{};
};

struct Etat {
    // Creation runs of the engine, by run id.
    std::shared_ptr<SousVerrou<std::map<std::string, ProcessusEnfant>>> lancements =
        std::make_shared<SousVerrou<std::map<std::string, ProcessusEnfant>>>();
    // Input side of the engine-login terminal.
    std::shared_ptr<SousVerrou<std::optional<SaisieTerminal>>> saisie_connexion =
        std::make_shared<SousVerrou<std::optional<SaisieTerminal>>>();
};

}  // namespace velquin
