#pragma once
// Advice to the kernel on whole pages of a buffer. Large fresh buffers: each
// first touch of a page is a fault, which on some machines costs
// milliseconds per MiB; transparent huge pages take one fault per 2 MiB.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace velquin {

// Gives `conseil` (madvise) for the pages lying wholly inside the buffer;
// refusals are left as they are.
inline void conseiller_pages(const void* debut, std::size_t taille, int conseil) {
    static const std::uintptr_t page = [] {
        long p = ::sysconf(_SC_PAGESIZE);
        return p > 0 ? static_cast<std::uintptr_t>(p) : std::uintptr_t{4096};
    }();
    auto a = reinterpret_cast<std::uintptr_t>(debut);
    std::uintptr_t premier = (a + page - 1) & ~(page - 1);
    std::uintptr_t fin = (a + taille) & ~(page - 1);
    if (fin > premier) (void)::madvise(reinterpret_cast<void*>(premier), fin - premier, conseil);
}

// Asks for huge pages on a buffer of at least 2 MiB, before it is first
// written. Smaller buffers and systems without transparent huge pages are
// left as they are.
inline void conseiller_pages_enormes(void* debut, std::size_t taille) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t kSeuil = std::size_t{2} << 20;
    if (debut != nullptr && taille >= kSeuil) conseiller_pages(debut, taille, MADV_HUGEPAGE);
#else
    (void)debut;
    (void)taille;
#endif
}

}  // namespace velquin
