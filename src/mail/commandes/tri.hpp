#pragma once
// The sorting batch: the oldest new mails of one folder, analysed.

#include <cstdint>
#include <optional>
#include <string>

#include "lib/base/resultat.hpp"
#include "mail/tri/lot.hpp"

namespace velquin {
class Application;
}

namespace velquin::mail {

// The owner of mail_tri_lot (network work): one session on the mailbox with `dossier` selected.
Resultat<tri::LotTri> importer_lot(Application& app, const std::string& entreprise, const std::string& dossier,
                                   std::optional<std::uint32_t> depuis_uid,
                                   const std::optional<std::string>& depuis_date, std::uint32_t max);

}  // namespace velquin::mail
