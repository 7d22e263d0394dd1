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
#include "mail/imap/reponse.hpp"

namespace velquin {
class Application;
}

namespace velquin::mail {

// The first whole-message body (BODY[], BODY.PEEK[] or RFC822) of a FETCH
// response that carries data; nullptr when it has none.
const std::string* corps_entier(const imap::Reponse& reponse);

// The source of one mail: UID FETCH {uid} BODY.PEEK[], the first FETCH
// response only ("Mail introuvable." without a body in it), then, when
// `marquer`, UID STORE {uid} +FLAGS (\Seen) whose outcome is ignored.
Resultat<std::string> lire_mail_brut(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, bool marquer);

// Workers of the two commands (blocking).
Resultat<MailLu> lire_mail(Application& app, std::string_view cle, std::string_view dossier, std::uint32_t uid);
Resultat<std::string> extraire_piece(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, std::size_t index);

// The commands: their worker on the blocking pool.
Resultat<MailLu> mail_lire(const Contexte& ctx, const std::string& entreprise, const std::string& dossier,
                           std::uint32_t uid);
Resultat<std::string> mail_piece(const Contexte& ctx, const std::string& entreprise, const std::string& dossier,
                                 std::uint32_t uid, std::size_t index);

}  // namespace velquin::mail
