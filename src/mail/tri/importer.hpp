#pragma once
// The IMAP exchange of a sorting batch on a session whose folder is selected.

#include <cstdint>
#include <optional>
#include <string>

#include "lib/base/resultat.hpp"
#include "mail/tri/lot.hpp"

namespace velquin::mail::imap {
class Client;
}

namespace velquin::mail::tri {

// Searches by the cursor, asks the batch's sizes in one FETCH, then fetches
// and analyses the bodies ten at a time (peek: no flag changes). Too-big mails
// get their bare entry; unanswered or unreadable ones are left out. A failed
// IMAP command answers the client's error text.
Resultat<LotTri> importer_sur_session(imap::Client& client, std::optional<std::uint32_t> depuis_uid,
                                      const std::optional<std::string>& depuis_date, std::uint32_t max);

}  // namespace velquin::mail::tri
