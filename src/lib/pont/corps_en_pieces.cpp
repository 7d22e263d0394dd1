/*
 * A bounded hand-off of body pieces from a transport thread to an owner thread, with all state
 * under one mutex. `ajouter` and `finir` queue and wake the owner blocked in `suivant`. When
 * `pieces_max_` pieces wait, `place_libre` stores a resume callback instead. `suivant` or
 * `abandonner` fires that callback after taking a piece or dropping them all. After `abandonner`,
 * later `ajouter` calls return false.
 */
#include "lib/pont/corps_en_pieces.hpp"

#include <new>
#include <utility>


namespace velquin {

bool CorpsEnPieces::ajouter(Octets piece) {
    {
        std::lock_guard l(verrou_);
        // Once abandoned, the piece is dropped, and the false tells the transport to stop reading.
        if (abandonne_) return false;
        pieces_.push_back(std::move(piece));
    }
    // The notify comes after the lock is released, so the woken owner does not block on it at
    // once.
    arrivee_.notify_one();
    return true;
}

void CorpsEnPieces::finir() {
    {
        std::lock_guard l(verrou_);
        fini_ = true;
    }
    arrivee_.notify_one();
}

bool CorpsEnPieces::place_libre(std::function<void()> reprendre) {
    std::lock_guard l(verrou_);
    // For example, with `pieces_max_` 1 and one piece queued, 1 is not below 1, so the callback is
    // kept and false returned.
    if (abandonne_ || pieces_.size() < pieces_max_) return true;
    reprendre_ = std::move(reprendre);
    return false;
}

// Turns the callback form into a blocking wait. The callback, run by `relancer` on the owner's
// thread, sets `libre` under the local mutex. This returns only after that, so the locals outlive
// every use.
void CorpsEnPieces::attendre_place() {
    std::mutex m;
    std::condition_variable cv;
    bool libre = false;
    if (place_libre([&] {
            std::lock_guard l(m);
            libre = true;
            cv.notify_one();
        }))
        return;
    std::unique_lock l(m);
    cv.wait(l, [&] { return libre; });
}

bool CorpsEnPieces::complet() const {
    std::lock_guard l(verrou_);
    return fini_;
}

bool CorpsEnPieces::abandonne() const {
    std::lock_guard l(verrou_);
    return abandonne_;
}

void CorpsEnPieces::relancer(std::unique_lock<std::mutex>& verrou) {
    // Taking `reprendre_` out under the lock makes it run at most once. Unlocking before calling
    // it lets the callback call `ajouter` without deadlocking on `verrou_`.
    auto reprendre = std::exchange(reprendre_, nullptr);
    verrou.unlock();
    if (reprendre) reprendre();
}

std::span<const std::uint8_t> CorpsEnPieces::suivant() {
    std::unique_lock l(verrou_);
    arrivee_.wait(l, [&] { return abandonne_ || fini_ || !pieces_.empty(); });
    // A finished body with nothing queued, or an abandoned one, gives an empty span and frees the
    // last piece's buffer.
    if (abandonne_ || pieces_.empty()) {
        Octets().swap(courante_);
        return {};
    }
    // The piece moves into `courante_`, so the returned span stays valid until the next call
    // replaces it.
    courante_ = std::move(pieces_.front());
    pieces_.pop_front();
    std::span<const std::uint8_t> piece(courante_.data(), courante_.size());
    relancer(l);
    return piece;
}

void CorpsEnPieces::abandonner() {
    std::unique_lock l(verrou_);
    if (abandonne_) return;
    abandonne_ = true;
    std::deque<Octets>().swap(pieces_);
    Octets().swap(courante_);
    relancer(l);
}

Resultat<Octets> lire_entier(CorpsEnPieces& corps) {
    try {
        Octets tout;
        // An empty span ends the loop, which is why `corps_entier` never adds an empty piece.
        for (auto piece = corps.suivant(); !piece.empty(); piece = corps.suivant())
            tout.insert(tout.end(), piece.begin(), piece.end());
        return tout;
    } catch (const std::bad_alloc&) {
        // Abandoning drops the waiting pieces and resumes a paused transport, whose next `ajouter`
        // then returns false.
        corps.abandonner();
        return erreur(kMemoireInsuffisante);
    }
}

std::shared_ptr<CorpsEnPieces> corps_entier(Octets octets) {
    // `ajouter` does not check the limit, so the single piece goes in whatever the limit is.
    auto corps = std::make_shared<CorpsEnPieces>(1);
    if (!octets.empty()) corps->ajouter(std::move(octets));
    corps->finir();
    return corps;
}

}  // namespace velquin
