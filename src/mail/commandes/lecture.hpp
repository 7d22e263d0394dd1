#pragma once
// mail_lire and mail_piece: one mail fetched whole, analysed, answered as a
// record or as one attachment's content.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/base/resultat.hpp"
#include "lib/pont/arguments.hpp"
#include "mail/commandes/mail_lu.hpp"

namespace velquin {
class Application;
}

namespace velquin::mail {

// The source of one mail: UID FETCH {uid} BODY.PEEK[], the first FETCH
// response only ("Mail introuvable." without a body in it), then, when
// `marquer`, UID STORE {uid} +FLAGS (\Seen) whose outcome is ignored.
Resultat<std::string> lire_mail_brut(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, bool marquer);

// The owners of mail_lire and mail_piece (network work).
Resultat<MailLu> lire_mail(Application& app, std::string_view cle, std::string_view dossier, std::uint32_t uid);
Resultat<std::string> extraire_piece(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, std::size_t index);

}  // namespace velquin::mail
