#include "mail/commandes/marquage.hpp"

#include "mail/imap/chaine.hpp"
#include "mail/imap/client.hpp"

namespace velquin::mail {

Resultat<Rien> stocker_lu(imap::Client& client, std::uint32_t uid, bool lu) {
    auto r = client.executer("UID STORE " + std::to_string(uid) + (lu ? " +FLAGS (\\Seen)" : " -FLAGS (\\Seen)"));
    if (!r) return r.erreur();
    return Rien{};
}

Resultat<Rien> copier_vers_corbeille(imap::Client& client, std::uint32_t uid, std::string_view corbeille) {
    const std::string u = std::to_string(uid);
    auto nom = imap::chaine_imap(corbeille);
    if (!nom) return erreur("D\u00e9placement impossible : " + nom.texte_erreur());
    if (auto copie = client.executer("UID COPY " + u + " " + *nom); !copie)
        return erreur("D\u00e9placement impossible : " + copie.texte_erreur());
    if (auto marque = client.executer("UID STORE " + u + " +FLAGS (\\Deleted)"); !marque) return marque.erreur();
    // Without UIDPLUS the mail stays here, flagged \Deleted: still a success.
    (void)client.executer("UID EXPUNGE " + u);
    return Rien{};
}

}  // namespace velquin::mail
