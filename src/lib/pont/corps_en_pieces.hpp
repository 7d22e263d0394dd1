#pragma once
// A request body, handed over in pieces: the transport adds them as they
// arrive, the owner takes them on its own thread. At most `pieces_max` wait at
// once; past that the transport pauses until the owner takes one.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "lib/base/octets.hpp"
#include "lib/base/resultat.hpp"

namespace velquin {

// A call whose body, or the value read from it, cannot be held in memory.
inline constexpr const char* kMemoireInsuffisante = "Mémoire insuffisante pour recevoir cet appel.";

class CorpsEnPieces {
public:
    explicit CorpsEnPieces(std::size_t pieces_max) : pieces_max_(pieces_max) {}

    // Transport's side. `ajouter` returns false once the owner is done with
    // the body (the piece is dropped): stop reading then.
    bool ajouter(Octets piece);
    void finir();
    // True when another piece may be read now; otherwise `reprendre` is called
    // once, from the owner's thread, when a piece is taken or the owner is done.
    bool place_libre(std::function<void()> reprendre);
    // For a feeder on a thread of its own: waits until another piece may be
    // added (or the owner is done).
    void attendre_place();
    bool abandonne() const;
    // True once the transport has added the last piece.
    bool complet() const;

    // Owner's side. The next piece, valid until the next call; empty at the end.
    std::span<const std::uint8_t> suivant();
    // The owner wants no more pieces: those waiting are dropped.
    void abandonner();

private:
    void relancer(std::unique_lock<std::mutex>& verrou);

    const std::size_t pieces_max_;
    mutable std::mutex verrou_;
    std::condition_variable arrivee_;
    std::deque<Octets> pieces_;
    Octets courante_;
    std::function<void()> reprendre_;
    bool fini_ = false;
    bool abandonne_ = false;
};

// The body whole, its pieces appended as they are taken (the buffer grows as
// bytes arrive); kMemoireInsuffisante's text when it cannot be held.
Resultat<Octets> lire_entier(CorpsEnPieces& corps);

// A body already whole, as one finished piece.
std::shared_ptr<CorpsEnPieces> corps_entier(Octets octets);

}  // namespace velquin
