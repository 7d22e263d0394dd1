/*
 * Sends one mail from the enterprise's saved mailbox. It loads the account, builds the message,
 * hands it to SMTP, and, if copie_voulue agrees, files a copy over IMAP. Only failures up to
 * delivery are returned. Once the mail has left, a failed IMAP connection or a failed filing still
 * ends in success.
 */
#include "mail/commandes/envoi.hpp"

#include <chrono>

#include "mail/compte/ouverture.hpp"
#include "mail/envoi/expedition.hpp"
#include "mail/envoi/message.hpp"

namespace velquin::mail {

Resultat<Rien> envoyer_mail(Application& app, std::string_view entreprise, Envoi envoi) {
    auto ouvert = ouvrir_compte(app, entreprise);
    if (!ouvert) return ouvert.erreur();
    const Compte& compte = ouvert->compte;
    // Taken out first because envoi is moved into construire_message on the next step.
    const auto dossier = std::move(envoi.dossier_envoyes);

    auto message = construire_message(std::move(envoi), compte.email, compte.nom, std::chrono::system_clock::now());
    if (!message) return message.erreur();
    auto transport = transport_smtp(compte, ouvert->mot_de_passe);
    if (!transport) return transport.erreur();
    // The delivery error is passed back unchanged, and no copy is attempted.
    if (auto r = remettre(*transport, *message); !r) return r;

    if (copie_voulue(dossier, compte.imap_hote)) {
        auto session = connecter_imap(compte, ouvert->mot_de_passe);
        // The outcome of the copy is not checked.
        if (session) deposer_copie(*session, *dossier, message->octets);
    }
    return Rien{};
}

}  // namespace velquin::mail
