#pragma once
// STORE: a flag set on or taken off one mail, named by its UID.

#include <cstdint>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail::imap {

inline constexpr std::string_view kVu = "\\Seen";
inline constexpr std::string_view kSupprime = "\\Deleted";

// "UID STORE {uid} +FLAGS ({drapeau})", or -FLAGS when `mettre` is false.
// The flag updates the server sends back are not kept.
Resultat<Rien> stocker_drapeau(Client& client, std::uint32_t uid, std::string_view drapeau, bool mettre);

}  // namespace velquin::mail::imap
