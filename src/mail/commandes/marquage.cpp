/*
 * Binds the two per-mail IMAP steps to a mailbox session. Each entry point hands avec_session the
 * company key and the folder, then runs stocker_lu or copier_vers_corbeille on the session's
 * client. It returns that step's result as its own.
 */
#include "mail/commandes/marquage.hpp"

#include "lib/pont/arguments.hpp"
#include "mail/compte/session.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail {

Resultat<Rien> marquer_lu(Application& app, const std::string& entreprise, const std::string& dossier,
                          std::uint32_t uid, bool lu) {
    // The lambda captures uid and lu by reference and only forwards them to stocker_lu on the
    // client that avec_session supplies.
    return avec_session<Rien>(app, entreprise, std::string_view(dossier),
                                      [&](imap::Client& c) { return stocker_lu(c, uid, lu); });
}

Resultat<Rien> deplacer_corbeille(Application& app, const std::string& entreprise, const std::string& dossier,
                                  std::uint32_t uid, const std::string& corbeille) {
    // Same shape as marquer_lu: only the per-client step differs, and it receives the trash folder
    // name as given.
    return avec_session<Rien>(app, entreprise, std::string_view(dossier),
                                      [&](imap::Client& c) { return copier_vers_corbeille(c, uid, corbeille); });
}

}  // namespace velquin::mail
