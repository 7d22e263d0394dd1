#pragma once
// Advice to the kernel on whole pages of a buffer.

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

}  // namespace velquin
