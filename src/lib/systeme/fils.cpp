/*
 * Keeps one process-wide count of live detached threads under a mutex. lancer_fil raises the count
 * before the thread exists, and each thread lowers it as its last step. Each decrease wakes
 * attendre_fils through the condition variable.
 */
#include "lib/systeme/fils.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

namespace {

std::mutex verrou;
std::condition_variable fin;
std::size_t vivants = 0;

void compter_fin() {
    {
        std::lock_guard l(verrou);
        --vivants;
    }
    fin.notify_all();
}

}  // namespace

Resultat<Rien> lancer_fil(std::function<void()> corps) {
    {
        std::lock_guard l(verrou);
        // Counted before the thread starts, so a waiter cannot see zero while a thread is about to
        // begin.
        ++vivants;
    }
    try {
        std::thread([corps = std::move(corps)]() mutable {
            {
                // Everything the body holds goes before the thread counts as ended.
                auto c = std::move(corps);
                c();
            }
            compter_fin();
        }).detach();
    } catch (const std::system_error& e) {
        // The thread never started, so its count is undone here.
        compter_fin();
        return erreur(texte_erreur_systeme(e.code()));
    }
    return Rien{};
}

std::size_t fils_en_cours() {
    std::lock_guard l(verrou);
    return vivants;
}

bool attendre_fils(std::chrono::milliseconds delai) {
    std::unique_lock l(verrou);
    return fin.wait_for(l, delai, [] { return vivants == 0; });
}

}  // namespace velquin
