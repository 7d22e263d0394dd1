#pragma once
// A thread pool that starts no thread up front: each task that finds no idle
// thread starts one, up to a maximum; started threads stay for later tasks.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velquin {

class PoolExtensible {
public:
    explicit PoolExtensible(std::size_t maximum);
    // Runs what is still queued, then joins every thread.
    ~PoolExtensible();

    PoolExtensible(const PoolExtensible&) = delete;
    PoolExtensible& operator=(const PoolExtensible&) = delete;

    // Queues `tache`; nothing waits for it.
    void poster(std::function<void()> tache);

    // Threads started so far.
    std::size_t fils() const;

    // Waits until nothing is queued and no thread runs a task.
    void attendre();

private:
    void boucle();

    const std::size_t maximum_;
    mutable std::mutex verrou_;
    std::condition_variable reveil_;
    std::condition_variable inactif_;
    std::deque<std::function<void()>> file_;
    std::vector<std::thread> fils_;
    // Threads waiting for a task, or started and not yet waiting.
    std::size_t libres_ = 0;
    bool arret_ = false;
};

}  // namespace velquin
