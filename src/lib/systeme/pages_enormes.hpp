#pragma once
// Large fresh buffers: each first touch of a page is a fault, which on some
// machines costs milliseconds per MiB; transparent huge pages take one fault
// per 2 MiB.

#include <cstddef>

namespace velquin {

// Asks the kernel for huge pages on the page-aligned interior of a buffer of
// at least 2 MiB, before it is first written. Smaller buffers, systems
// without transparent huge pages and refusals are left as they are.
void conseiller_pages_enormes(void* debut, std::size_t taille);

}  // namespace velquin
