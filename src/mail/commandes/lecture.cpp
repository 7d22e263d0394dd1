/*
 * Fetches a mail's raw source through a session on the given folder. The source is then either
 * analysed into a display record or used to extract one attachment. lire_mail marks the mail seen;
 * extraire_piece does not, so downloading an attachment leaves the read state unchanged.
 */
#include "mail/commandes/lecture.hpp"

#include <utility>

#include "lib/texte/base64.hpp"
#include "mail/compte/session.hpp"
#include "mail/imap/client.hpp"
#include "mail/imap/drapeaux.hpp"
#include "mail/imap/fetch.hpp"
#include "mail/mime/analyse.hpp"

namespace velquin::mail {

Resultat<std::string> lire_mail_brut(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, bool marquer) {
    return avec_session<std::string>(app, cle, dossier, [&](imap::Client& client) -> Resultat<std::string> {
        auto corps = imap::corps(client, uid);
        if (!corps) return corps.erreur();
        // The fetch succeeded, but its response held no body.
        if (!*corps) return erreur("Mail introuvable.");
        // The source is already in hand, so a failed flag store does not fail the read.
        if (marquer) (void)imap::stocker_drapeau(client, uid, imap::kVu, true);
        return std::move(**corps);
    });
}

Resultat<MailLu> lire_mail(Application& app, std::string_view cle, std::string_view dossier, std::uint32_t uid) {
    auto octets = lire_mail_brut(app, cle, dossier, uid, true);
    if (!octets) return octets.erreur();
    // Attachments are only measured here.
    auto mail = mime::analyser_mail_libere(std::move(*octets), {.contenus = false});
    if (!mail) return mail.erreur();
    return construire_mail_lu(uid, *mail);
}

Resultat<std::string> extraire_piece(Application& app, std::string_view cle, std::string_view dossier,
                                     std::uint32_t uid, std::size_t index) {
    auto octets = lire_mail_brut(app, cle, dossier, uid, false);
    if (!octets) return octets.erreur();
    // Default options, with contents kept, because the attachment's bytes are needed here.
    auto mail = mime::analyser_mail_libere(std::move(*octets));
    if (!mail) return mail.erreur();
    const mime::Partie* p = mime::piece(*mail, index);
    if (!p) return erreur("Pièce jointe introuvable.");
    // Base64 lets binary content travel as text in the answer.
    return base64_encoder(p->contenu);
}

}  // namespace velquin::mail
