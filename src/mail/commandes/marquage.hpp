#pragma once
// The seen flag and the move to the trash of one mail, named by its UID.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"

namespace velquin {
class Application;
}

namespace velquin::mail {

namespace imap {
class Client;
}

// On a session whose folder is selected: "UID STORE {uid} +FLAGS (\Seen)",
// or -FLAGS when `lu` is false. The store's error is answered unchanged.
Resultat<Rien> stocker_lu(imap::Client& client, std::uint32_t uid, bool lu);

// On a session whose folder is selected: UID COPY to the trash (quoted;
// failure "Déplacement impossible : {}"), UID STORE +FLAGS (\Deleted)
// (failure answered unchanged), then UID EXPUNGE whose outcome is ignored.
Resultat<Rien> copier_vers_corbeille(imap::Client& client, std::uint32_t uid, std::string_view corbeille);

// The owners of mail_marquer and mail_corbeille (network work): one session on the mailbox, the folder selected.
Resultat<Rien> marquer_lu(Application& app, const std::string& entreprise, const std::string& dossier,
                          std::uint32_t uid, bool lu);
Resultat<Rien> deplacer_corbeille(Application& app, const std::string& entreprise, const std::string& dossier,
                                  std::uint32_t uid, const std::string& corbeille);

}  // namespace velquin::mail
