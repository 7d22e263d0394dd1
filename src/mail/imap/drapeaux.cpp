/*
 * Builds the STORE line with the flag inserted as given. Client::executer still refuses it if it
 * contains CR or LF.
 */
#include "mail/imap/drapeaux.hpp"

#include <string>

namespace velquin::mail::imap {

Resultat<Rien> stocker_drapeau(Client& client, std::uint32_t uid, std::string_view drapeau, bool mettre) {
    std::string ligne = "UID STORE " + std::to_string(uid) + (mettre ? " +FLAGS (" : " -FLAGS (");
    ligne.append(drapeau).append(")");
    return client.executer(ligne, {});
}

}  // namespace velquin::mail::imap
