#pragma once
// Moving one mail, named by its UID, out of the selected folder: COPY to the
// target, the \Deleted flag, then EXPUNGE of that UID alone.

#include <cstdint>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail::imap {

// "UID COPY {uid} {dossier}", the folder as a quoted string (a CR or LF in it
// refuses before sending).
Resultat<Rien> copier(Client& client, std::uint32_t uid, std::string_view dossier);

// "UID STORE {uid} +FLAGS (\Deleted)".
Resultat<Rien> marquer_supprime(Client& client, std::uint32_t uid);

// "UID EXPUNGE {uid}" (needs UIDPLUS).
Resultat<Rien> effacer(Client& client, std::uint32_t uid);

}  // namespace velquin::mail::imap
