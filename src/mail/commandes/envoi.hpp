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

// The worker, on the blocking pool: load the account, build the message,
// send it, then file the copy (whose failures are ignored).
Resultat<Rien> envoyer_mail(Application& app, std::string_view entreprise, Envoi envoi);

// The command: runs the worker on the blocking pool and answers its result.
Resultat<Rien> mail_envoyer(const Contexte& ctx, std::string entreprise, Envoi envoi);

}  // namespace velquin::mail
