#pragma once
// The asynchronous runtime: a task pool for async commands and a separate
// blocking pool for work that waits on the network. No thread of one pool
// ever waits on the other. Neither starts a thread before its first task.

#include <cstddef>
#include <functional>

#include "lib/pont/pool_extensible.hpp"

namespace velquin {

class Runtime {
public:
    Runtime();
    // `bloquants` is the most threads the blocking pool starts, as needed.
    Runtime(std::size_t taches, std::size_t bloquants);
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts a task; nothing waits for it.
    void soumettre(std::function<void()> tache);

    // Starts network work on the blocking pool; nothing waits for it.
    void soumettre_bloquant(std::function<void()> travail);

    // Threads each pool has started so far.
    std::size_t fils_taches() const { return taches_.fils(); }
    std::size_t fils_bloquants() const { return bloquants_.fils(); }

    // Waits until every task started so far has ended (tests and shutdown).
    void attendre();

private:
    PoolExtensible taches_;
    PoolExtensible bloquants_;
};

}  // namespace velquin
