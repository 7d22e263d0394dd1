#pragma once
// Hands work to the window's thread (the GLib default main context).

#include <functional>

namespace velquin::plateforme {

// Runs `f` on the main thread: at once when called there, else from the
// main loop. Callable from any thread.
void sur_fil_principal(std::function<void()> f);

}  // namespace velquin::plateforme
