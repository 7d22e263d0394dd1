/*
 * A worker thread, started on first use, drains a first-in first-out queue of jobs. Each job runs
 * its read step there, then hands its serve step back through `revenir_`, so serve steps arrive in
 * posting order. `en_attente_` goes up when a job is posted and down just before it is served,
 * both on the calling thread.
 */
#include "lib/pont/file_synchrone.hpp"

#include <memory>
#include <utility>

namespace velquin {

FileSynchrone::~FileSynchrone() {
    {
        std::lock_guard l(verrou_);
        // `fin_` is set under the lock so the loop's wait predicate sees it.
        fin_ = true;
    }
    cv_.notify_all();
    if (fil_.joinable()) fil_.join();
}

void FileSynchrone::poster(std::function<void()> lire, std::function<void()> servir) {
    ++en_attente_;
    auto travail = [this, lire = std::move(lire), servir = std::move(servir)]() mutable {
        lire();
        revenir_([this, servir = std::move(servir)] {
            --en_attente_;
            servir();
        });
    };
    {
        std::lock_guard l(verrou_);
        // The worker starts on the first post, under the lock, so only one is ever created.
        if (!fil_.joinable()) fil_ = std::thread([this] { boucle(); });
        file_.push_back(std::move(travail));
    }
    cv_.notify_one();
}

void FileSynchrone::boucle() {
    for (;;) {
        std::function<void()> travail;
        {
            std::unique_lock l(verrou_);
            cv_.wait(l, [&] { return fin_ || !file_.empty(); });
            // The loop returns only when the queue is empty, so jobs posted before destruction
            // still run.
            if (file_.empty()) return;
            travail = std::move(file_.front());
            file_.pop_front();
        }
        // The job runs outside the lock, so posting is not held up while a body is read.
        travail();
    }
}

}  // namespace velquin
