#pragma once
// One raw Deflate stream (level 6) made of blocks compressed at once on
// several threads, as parallel gzip tools do: each block is primed with the
// last 32 KiB before it, ends on a sync flush (the last one finishes the
// stream), and the blocks are joined in order with one combined CRC-32.
//
// The input comes in pieces of any size and is copied into a ring of blocks:
// memory holds the blocks in flight, never the whole input. Blocks are taken
// one at a time as they come (no rounds), by helper tasks and by the caller's
// thread, which also writes the finished blocks in order.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace velquin {

// Starts a task on another thread; nothing waits for it.
using Executeur = std::function<void(std::function<void()>)>;

class DeflateParallele {
public:
    static constexpr std::size_t kBloc = 128 * 1024;
    // Receives the stream's pieces in order, on the caller's thread; false
    // stops the work.
    using Ecrire = std::function<bool(const std::uint8_t*, std::size_t)>;

    // `fils` helper tasks compress (0: one per processor), started on
    // `executeur` once the input exceeds one block; the caller compresses
    // too whenever it has nothing to take in or write. Without an executor
    // the caller compresses every block.
    DeflateParallele(Executeur executeur, Ecrire ecrire, std::size_t fils = 0);
    // An unfinished stream is abandoned: the helpers stop after their block.
    ~DeflateParallele();
    DeflateParallele(const DeflateParallele&) = delete;
    DeflateParallele& operator=(const DeflateParallele&) = delete;

    // Takes `n` more bytes (copied). False once `ecrire` refused a piece or
    // zlib failed; nothing more is written then.
    bool ajouter(const std::uint8_t* octets, std::size_t n);
    // Compresses and writes what is left, ends the stream; `crc` is the
    // CRC-32 of the whole input.
    bool finir(std::uint32_t& crc);
    std::uint64_t taille() const { return taille_; }

    // The whole of `octets` at once.
    static bool compresser(const std::uint8_t* octets, std::uint64_t n, const Executeur& executeur,
                           const Ecrire& ecrire, std::uint32_t& crc);

private:
    struct Partage;

    bool soumettre(bool dernier);
    bool place_pour(std::uint64_t numero);
    void demarrer_aides();

    std::shared_ptr<Partage> partage_;
    Executeur executeur_;
    Ecrire ecrire_;
    std::size_t fils_;
    bool aides_lancees_ = false;
    bool fini_ = false;
    std::uint64_t taille_ = 0;
};

}  // namespace velquin
