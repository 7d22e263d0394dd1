#pragma once
// The owners of mail_dossiers and mail_liste (network work).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/resultat.hpp"
#include "lib/pont/arguments.hpp"
#include "mail/commandes/dossiers_roles.hpp"
#include "mail/commandes/liste_pages.hpp"

namespace velquin {
class Application;
}

namespace velquin::mail {

// LIST "" *, \Noselect folders left out, roles, sorted by rank.
Resultat<std::vector<DossierMail>> lister_dossiers(Application& app, std::string_view cle);

// One page of a folder, by position or by search.
Resultat<PageMails> lister_mails(Application& app, std::string_view cle, std::string_view dossier,
                                 std::uint32_t page, const std::optional<std::string>& recherche);

}  // namespace velquin::mail
