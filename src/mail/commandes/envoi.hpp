#pragma once
// mail_envoyer: one mail sent from a saved mailbox, its copy filed in the
// mailbox's sent folder where asked.

#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "lib/pont/application.hpp"
#include "lib/pont/arguments.hpp"
#include "mail/envoi/envoi.hpp"

namespace velquin::mail {

// The owner of mail_envoyer (network work): load the account, build the message,
// send it, then file the copy (whose failures are ignored).
Resultat<Rien> envoyer_mail(Application& app, std::string_view entreprise, Envoi envoi);

}  // namespace velquin::mail
