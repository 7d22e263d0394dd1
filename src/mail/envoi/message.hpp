#pragma once
// The outgoing MIME message: a multipart/mixed of the text part and the
// attachments, serialised once, with its SMTP envelope.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/envoi/envoi.hpp"

namespace velquin::mail {

struct MessagePret {
    std::string octets;  // ASCII, CRLF line ends
    std::string expediteur;
    std::vector<std::string> destinataires;  // To then Cc, duplicates kept
};

// A fresh boundary: 40 letters and digits from a cryptographic source.
std::string frontiere_aleatoire();

// Builds the message of `envoi` sent from the account `email` named `nom`.
// Each attachment is decoded, encoded into the message and let go before
// the next one; the attachments' base64 is released as it is used.
Resultat<MessagePret> construire_message(Envoi envoi, std::string_view email, std::string_view nom,
                                         std::chrono::system_clock::time_point date);

}  // namespace velquin::mail
