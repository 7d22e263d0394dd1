#pragma once
// The DATA body sent for a message.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin::mail::smtp {

// Size of the pieces the DATA body is sent in.
inline constexpr std::size_t kMorceauData = 64 * 1024;

// Gives the dot-stuffed message with CRLF line ends, followed by the final
// ".", to `ecrire` in pieces of at most `morceau` bytes (one piece at a time,
// valid only during the call), without building it whole. Stops at the first
// error of `ecrire` and returns it.
Resultat<Rien> ecrire_data(std::string_view message, std::size_t morceau,
                           const std::function<Resultat<Rien>(std::string_view)>& ecrire);

// The same bytes in one string.
std::string corps_data(std::string_view message);

}  // namespace velquin::mail::smtp
