#pragma once
// The program entry: builds the desktop application and runs its event loop.

#include <cstddef>

namespace velquin {

// Stack size of the thread that builds the configuration.
inline constexpr std::size_t PILE_CONTEXTE = 8 * 1024 * 1024;

// Never returns: ends the process with the event loop's status, or 101
// when the application cannot be built.
[[noreturn]] void demarrer(int argc, char** argv);

}  // namespace velquin
