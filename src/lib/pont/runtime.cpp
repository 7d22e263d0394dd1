/*
 * Sends each kind of work to its own PoolExtensible; attendre waits on the task pool only, not on
 * the blocking one.
 */
#include "lib/pont/runtime.hpp"

#include <algorithm>
#include <thread>

namespace velquin {

namespace {
constexpr std::size_t kBloquants = 32;

// At least four task threads, even when hardware_concurrency cannot tell and returns 0.
std::size_t taches_par_defaut() { return std::max<std::size_t>(4, std::thread::hardware_concurrency()); }
}  // namespace

Runtime::Runtime() : Runtime(taches_par_defaut(), kBloquants) {}

Runtime::Runtime(std::size_t taches, std::size_t bloquants) : taches_(taches), bloquants_(bloquants) {}

Runtime::~Runtime() = default;

void Runtime::soumettre(std::function<void()> tache) { taches_.poster(std::move(tache)); }

void Runtime::soumettre_bloquant(std::function<void()> travail) { bloquants_.poster(std::move(travail)); }

void Runtime::attendre() { taches_.attendre(); }

}  // namespace velquin
