#pragma once
// Events from the local side to every window: one thread-safe queue drained
// on the main thread, so that events keep the order of each emitting thread.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace velquin::plateforme {

struct Evenement {
    std::string nom;
    std::string charge;  // compact JSON
};

class FileEvenements {
public:
    // Receives a batch, in order, on the main thread.
    using Distributeur = std::function<void(const std::deque<Evenement>&)>;

    explicit FileEvenements(Distributeur distribuer) : distribuer_(std::move(distribuer)) {}

    // From any thread.
    void pousser(std::string nom, std::string charge);

private:
    void vider();

    Distributeur distribuer_;
    std::mutex verrou_;
    std::deque<Evenement> file_;
    bool planifie_ = false;
};

// The script that hands a batch to the page's listeners.
std::string script_distribution(const std::deque<Evenement>& lot);

}  // namespace velquin::plateforme
