/*
 * Runs the sorting-batch import inside one mailbox session with the folder selected. The optional
 * UID and date starting points and the cap go unchanged to tri::importer_sur_session, and its
 * batch or error is returned as is.
 */
#include "mail/commandes/tri.hpp"

#include "lib/pont/arguments.hpp"
#include "mail/compte/session.hpp"
#include "mail/imap/client.hpp"
#include "mail/tri/importer.hpp"

namespace velquin::mail {

Resultat<tri::LotTri> importer_lot(Application& app, const std::string& entreprise, const std::string& dossier,
                                   std::optional<std::uint32_t> depuis_uid,
                                   const std::optional<std::string>& depuis_date, std::uint32_t max) {
    return avec_session<tri::LotTri>(app, entreprise, std::string_view(dossier), [&](imap::Client& c) {
        return tri::importer_sur_session(c, depuis_uid, depuis_date, max);
    });
}

}  // namespace velquin::mail
