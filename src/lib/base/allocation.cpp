// The allocator of the program's buffers. A large fresh buffer (a call's
// body, a file read, an argument text) is asked to take huge pages before it
// is first written: each first touch of a page is a fault, and transparent
// huge pages take one fault per 2 MiB instead of one per 4 KiB.

#include <cstddef>
#include <cstdlib>
#include <new>

#include "lib/base/pages_enormes.hpp"

// Sanitizer builds keep the sanitizer's own allocator.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VELQUIN_ALLOCATEUR_SANITISEUR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELQUIN_ALLOCATEUR_SANITISEUR 1
#endif

#ifndef VELQUIN_ALLOCATEUR_SANITISEUR

namespace {

constexpr std::size_t kGrandTampon = std::size_t{2} << 20;

void* allouer(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (n >= kGrandTampon) velquin::conseiller_pages(p, n, MADV_HUGEPAGE);
#endif
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allouer(n); }
void* operator new[](std::size_t n) { return allouer(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#endif
