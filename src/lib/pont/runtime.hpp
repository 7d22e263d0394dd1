#pragma once
// The asynchronous runtime: a task pool for async commands and a separate
// blocking pool for work that waits on the network.

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace velquin {

class Runtime {
public:
    Runtime();
    Runtime(std::size_t taches, std::size_t bloquants);
    ~Runtime();

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Starts a task; nothing waits for it.
    void soumettre(std::function<void()> tache);

    // Runs `f` on the blocking pool and waits for its result.
    template <class F>
    auto attendre_bloquant(F f) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        auto tache = std::make_shared<std::packaged_task<R()>>(std::move(f));
        auto futur = tache->get_future();
        asio::post(bloquants_, [tache] { (*tache)(); });
        return futur.get();
    }

    // Waits until every task started so far has ended (tests and shutdown).
    void attendre();

private:
    asio::thread_pool taches_;
    asio::thread_pool bloquants_;
};

}  // namespace velquin
