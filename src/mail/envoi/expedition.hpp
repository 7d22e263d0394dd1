#pragma once
// Handing a built message to the SMTP server, and filing its copy.

#include <optional>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "mail/envoi/message.hpp"
#include "mail/imap/client.hpp"
#include "mail/smtp/client.hpp"

namespace velquin::mail {

// Opens a connection, sends the envelope and the bytes, then QUIT (its
// outcome ignored once the server took the message). Any failure is
// "Envoi refusé par le serveur : {}" with the SMTP client's text.
Resultat<Rien> remettre(const smtp::Parametres& parametres, const MessagePret& message);

// A copy is filed in a non-empty folder whose name holds no CR or LF, and
// never for a host whose name contains "gmail" (as saved, letter case kept).
bool copie_voulue(const std::optional<std::string>& dossier, std::string_view imap_hote);

// APPEND of the bytes to the folder, flagged \Seen, then LOGOUT; both
// outcomes are ignored.
void deposer_copie(imap::Client& client, std::string_view dossier, std::string_view octets);

}  // namespace velquin::mail
