#pragma once
// Semantic versions: parsing and precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquin::plateforme {

struct VersionSemantique {
    std::uint64_t majeur = 0, mineur = 0, correctif = 0;
    std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped

    std::string texte() const;
};

// "1.2.3", "1.2.3-beta.1+build"; a leading "v" is accepted. nullopt otherwise.
std::optional<VersionSemantique> lire_version(std::string_view texte);

// Precedence: numbers first, then a release ranks above its pre-releases.
std::strong_ordering comparer(const VersionSemantique& a, const VersionSemantique& b);

}  // namespace velquin::plateforme
