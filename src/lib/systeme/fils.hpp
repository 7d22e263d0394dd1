#pragma once
// Detached worker threads of the engine (run readers, login reader). Each is
// counted while it lives, so that a shutdown or a test can wait for them all.

#include <chrono>
#include <cstddef>
#include <functional>

#include "lib/base/resultat.hpp"

namespace velquin {

// Starts `corps` on a detached thread; the error text when no thread can start.
Resultat<Rien> lancer_fil(std::function<void()> corps);

// Threads started by lancer_fil that have not ended yet.
std::size_t fils_en_cours();

// Waits until none is left; false when the delay ran out first.
bool attendre_fils(std::chrono::milliseconds delai);

}  // namespace velquin
