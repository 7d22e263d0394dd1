#pragma once
// A raw body handed to a call as the window's transport hands it: in pieces,
// added from a thread of their own, pausing while the owner has its queue
// full, and read no further once the call has answered.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/pont/corps_en_pieces.hpp"
#include "support.hpp"

namespace velquin::test {

// The pieces the window keeps waiting at most, and their size.
inline constexpr std::size_t kPiecesEnAttente = 8;
inline constexpr std::size_t kTaillePiece = std::size_t{1} << 20;

// Adds the pieces `suivante` gives (none: the end) to `corps`.
class Alimentation {
public:
    Alimentation(std::shared_ptr<CorpsEnPieces> corps, std::function<std::optional<Octets>()> suivante)
        : corps_(std::move(corps)), fil_([this, suivante = std::move(suivante)] { boucle(suivante); }) {}
    ~Alimentation() { attendre(); }
    Alimentation(const Alimentation&) = delete;
    Alimentation& operator=(const Alimentation&) = delete;

    // Pieces the owner accepted so far.
    std::size_t fournies() const { return fournies_; }
    // Until the last piece is added, or the owner is done with the body.
    void attendre() {
        if (fil_.joinable()) fil_.join();
    }

private:
    void boucle(const std::function<std::optional<Octets>()>& suivante) {
        for (;;) {
            corps_->attendre_place();
            if (corps_->abandonne()) return;
            auto piece = suivante();
            if (!piece) break;
            if (!corps_->ajouter(std::move(*piece))) return;
            ++fournies_;
        }
        corps_->finir();
    }

    std::shared_ptr<CorpsEnPieces> corps_;
    std::atomic<std::size_t> fournies_{0};
    std::thread fil_;
};

// `contenu` in pieces whose sizes go round `tailles`.
inline std::function<std::optional<Octets>()> decoupe(std::string contenu,
                                                      std::vector<std::size_t> tailles = {kTaillePiece}) {
    auto etat = std::make_shared<std::pair<std::size_t, std::size_t>>(0, 0);  // bytes given, pieces given
    return [contenu = std::move(contenu), tailles = std::move(tailles), etat]() -> std::optional<Octets> {
        auto& [fait, k] = *etat;
        if (fait >= contenu.size()) return std::nullopt;
        std::size_t n = std::min(tailles[k++ % tailles.size()], contenu.size() - fait);
        auto debut = contenu.begin() + static_cast<std::ptrdiff_t>(fait);
        fait += n;
        return Octets(debut, debut + static_cast<std::ptrdiff_t>(n));
    };
}

// Calls a raw-body command with its body in pieces and waits for its answer;
// the rest of the body is then dropped, as the window drops it.
inline Reponse appeler_en_pieces(Pont& pont, const std::string& commande, Entetes entetes,
                                 std::function<std::optional<Octets>()> suivante) {
    auto corps = std::make_shared<CorpsEnPieces>(kPiecesEnAttente);
    Alimentation alimentation(corps, std::move(suivante));
    auto r = pont.appeler(commande, Requete(true, std::move(entetes), corps));
    corps->abandonner();
    return r;
}

}  // namespace velquin::test
