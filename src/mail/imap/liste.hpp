#pragma once
// LIST: the folders of the mailbox.

#include <vector>

#include "lib/base/resultat.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail::imap {

// "LIST "" *": each folder the server lists, in the order received.
Resultat<std::vector<DossierListe>> lister_dossiers(Client& client);

}  // namespace velquin::mail::imap
