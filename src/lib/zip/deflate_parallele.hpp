#pragma once
// One raw Deflate stream (level 6) made of blocks compressed at once on
// several threads, as parallel gzip tools do: each block is primed with the
// last 32 KiB before it, ends on a sync flush (the last one finishes the
// stream), and the blocks are joined in order with one combined CRC-32.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velquin {

// Starts a task on another thread; nothing waits for it.
using Executeur = std::function<void(std::function<void()>)>;

struct DeflateParallele {
    static constexpr std::size_t kBloc = 128 * 1024;

    // Whether an entry of `n` bytes gains from it.
    static bool utile(std::uint64_t n) { return n >= 4 * kBloc; }

    // Compresses `octets`; `ecrire` receives the stream's pieces in order
    // (false stops the work). The caller's thread takes blocks too, so the
    // work ends even when no task of `executeur` gets to run. Blocks go in
    // rounds of a few per thread, the next round compressed while one is
    // written. Sets `crc` to the CRC-32 of the input; false when `ecrire`
    // refused a piece or zlib failed. No task reads `octets` after it returns.
    static bool compresser(const std::uint8_t* octets, std::uint64_t n, const Executeur& executeur,
                           const std::function<bool(const std::uint8_t*, std::size_t)>& ecrire,
                           std::uint32_t& crc);
};

}  // namespace velquin
