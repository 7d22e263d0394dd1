/*
 * Each step is a separate command with its own round trip through Client::executer, and the caller
 * runs them in the order copier, marquer_supprime, effacer. effacer names its UID, so other mails
 * flagged \Deleted are not expunged by it.
 */
#include "mail/imap/deplacement.hpp"

#include <string>

#include "mail/imap/chaine.hpp"
#include "mail/imap/drapeaux.hpp"

namespace velquin::mail::imap {

Resultat<Rien> copier(Client& client, std::uint32_t uid, std::string_view dossier) {
    auto nom = chaine_imap(dossier);
    if (!nom) return nom.erreur();
    return client.executer("UID COPY " + std::to_string(uid) + " " + *nom, {});
}

Resultat<Rien> marquer_supprime(Client& client, std::uint32_t uid) {
    return stocker_drapeau(client, uid, kSupprime, true);
}

Resultat<Rien> effacer(Client& client, std::uint32_t uid) {
    return client.executer("UID EXPUNGE " + std::to_string(uid), {});
}

}  // namespace velquin::mail::imap
