/*
 * Hands a ready message to SMTP and files a copy of it over IMAP when a folder is wanted.
 */
#include "mail/envoi/expedition.hpp"

namespace velquin::mail {

namespace {

Erreur refus(const std::string& texte) { return erreur("Envoi refusé par le serveur : " + texte); }

}  // namespace

// QUIT is sent after sending whether or not it succeeded, and its result is ignored; opening and
// sending errors get the refusal prefix.
Resultat<Rien> remettre(const smtp::Parametres& parametres, const MessagePret& message) {
    auto connexion = smtp::Connexion::ouvrir(parametres);
    if (!connexion) return refus(connexion.texte_erreur());
    auto envoi = connexion->envoyer(message.expediteur, message.destinataires, message.octets);
    (void)connexion->quit();
    if (!envoi) return refus(envoi.texte_erreur());
    return Rien{};
}

// No copy for an absent or empty folder, one holding CR or LF, or an IMAP host containing "gmail".
bool copie_voulue(const std::optional<std::string>& dossier, std::string_view imap_hote) {
    if (!dossier || dossier->empty()) return false;
    if (dossier->find_first_of("\r\n") != std::string::npos) return false;
    return imap_hote.find("gmail") == std::string_view::npos;
}

// APPEND flagged \Seen, then LOGOUT; both results are discarded, so the caller never sees a failed
// copy.
void deposer_copie(imap::Client& client, std::string_view dossier, std::string_view octets) {
    (void)client.append(dossier, "(\\Seen)", octets);
    (void)client.logout();
}

}  // namespace velquin::mail
