#pragma once
// Handles on the engine's child processes kept in the shared state.

#include <sys/types.h>

#include "lib/systeme/descripteur.hpp"

namespace velquin {

// One running creation run: its process only; the pipes belong to its readers.
struct ProcessusEnfant {
    pid_t pid = -1;
};

// Writing end of the login terminal; closed when replaced.
struct SaisieTerminal {
    Descripteur ecriture;
};

}  // namespace velquin
