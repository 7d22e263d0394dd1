/*
 * Grows a pool of worker threads only as tasks need them. poster queues a task under the one mutex
 * and starts a thread only while queued tasks outnumber idle threads and the maximum allows. Each
 * thread runs boucle on the shared deque, and libres_ counts threads not running a task, so
 * attendre can tell when all are idle. The destructor sets arret_, and the threads empty the queue
 * before they leave.
 */
#include "lib/pont/pool_extensible.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace velquin {

// A maximum of 0 becomes 1, so poster may still start one thread.
PoolExtensible::PoolExtensible(std::size_t maximum) : maximum_(std::max<std::size_t>(1, maximum)) {}

PoolExtensible::~PoolExtensible() {
    {
        std::lock_guard l(verrou_);
        arret_ = true;
    }
    reveil_.notify_all();
    for (auto& f : fils_) f.join();
}

void PoolExtensible::poster(std::function<void()> tache) {
    std::unique_lock l(verrou_);
    file_.push_back(std::move(tache));
    // Example: two idle threads and three queued tasks start a third thread if the maximum allows
    // it.
    if (file_.size() > libres_ && fils_.size() < maximum_) {
        try {
            fils_.emplace_back([this] { boucle(); });
            // Counted as idle before it reaches its wait, so the next poster does not start
            // another thread for the same task.
            ++libres_;
        } catch (const std::system_error&) {
            // No thread to be had: with none started, the task runs here
            // rather than never; otherwise it waits for a running one.
            if (fils_.empty()) {
                auto t = std::move(file_.back());
                file_.pop_back();
                l.unlock();
                t();
                return;
            }
        }
    }
    l.unlock();
    reveil_.notify_one();
}

std::size_t PoolExtensible::fils() const {
    std::lock_guard l(verrou_);
    return fils_.size();
}

void PoolExtensible::attendre() {
    std::unique_lock l(verrou_);
    inactif_.wait(l, [this] { return file_.empty() && libres_ == fils_.size(); });
}

void PoolExtensible::boucle() {
    std::unique_lock l(verrou_);
    for (;;) {
        reveil_.wait(l, [this] { return arret_ || !file_.empty(); });
        // Reached only when arret_ is set and the queue is empty, so tasks queued before the stop
        // still run.
        if (file_.empty()) return;
        auto tache = std::move(file_.front());
        file_.pop_front();
        --libres_;
        l.unlock();
        try {
            tache();
        } catch (...) {
        }
        l.lock();
        ++libres_;
        if (file_.empty() && libres_ == fils_.size()) inactif_.notify_all();
    }
}

}  // namespace velquin
