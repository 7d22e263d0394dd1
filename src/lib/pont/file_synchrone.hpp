#pragma once
// Sync calls whose bodies are still arriving: each body is read on one
// thread of the file's own, one call after another, and each call comes back
// to the calling thread in the order the calls arrived, so that sync
// commands still run in that order without the calling thread waiting for
// bytes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace velquin {

class FileSynchrone {
public:
    // `revenir` runs a function on the calling thread, later.
    explicit FileSynchrone(std::function<void(std::function<void()>)> revenir) : revenir_(std::move(revenir)) {}
    ~FileSynchrone();
    FileSynchrone(const FileSynchrone&) = delete;
    FileSynchrone& operator=(const FileSynchrone&) = delete;

    // No call waits in the file (calling thread only): a call whose body is
    // all there may then run at once.
    bool vide() const { return en_attente_ == 0; }

    // Runs `lire` on the file's thread, then `servir` on the calling thread.
    void poster(std::function<void()> lire, std::function<void()> servir);

private:
    void boucle();

    std::function<void(std::function<void()>)> revenir_;
    std::size_t en_attente_ = 0;  // calling thread only
    std::mutex verrou_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> file_;
    bool fin_ = false;
    std::thread fil_;
};

}  // namespace velquin
