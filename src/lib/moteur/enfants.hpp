#pragma once
// Handles on the engine's child processes kept in the shared state.

#include <sys/types.h>

namespace velquin {

// One running creation run.
struct ProcessusEnfant {
    pid_t pid = -1;
};

// Writing end of the login terminal.
struct SaisieTerminal {
    int fd = -1;
};

}  // namespace velquin
