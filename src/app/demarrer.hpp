#pragma once
// The program entry: builds the desktop application and runs its event loop.

namespace velquin {

// Never returns: ends the process with the event loop's status, or 101
// when the application cannot be built.
[[noreturn]] void demarrer(int argc, char** argv);

}  // namespace velquin
