#pragma once
// The Range header of a file request.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velquin::plateforme {

// First and last byte, both included.
struct Plage {
    std::int64_t debut;
    std::int64_t fin;
    bool operator==(const Plage&) const = default;
};

// "bytes=a-b", "bytes=a-" or "bytes=-n" within a file of `taille` bytes; an
// end past the file stops at its last byte, and a number that does not read
// counts as absent. Nullopt for an empty file, another unit, several ranges,
// no start and no end, or a start past the end: the whole file is sent then.
std::optional<Plage> lire_plage(std::string_view entete, std::int64_t taille);

}  // namespace velquin::plateforme
