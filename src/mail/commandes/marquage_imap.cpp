/*
 * Runs the flag store and the trash move on a session whose folder is already selected, by calling
 * the imap helpers in a fixed order.
 */
#include "mail/commandes/marquage.hpp"

#include "mail/imap/deplacement.hpp"
#include "mail/imap/drapeaux.hpp"

namespace velquin::mail {

Resultat<Rien> stocker_lu(imap::Client& client, std::uint32_t uid, bool lu) {
    return imap::stocker_drapeau(client, uid, imap::kVu, lu);
}

Resultat<Rien> copier_vers_corbeille(imap::Client& client, std::uint32_t uid, std::string_view corbeille) {
    // The copy runs first, so the mail exists in the trash before it is flagged here. If the copy
    // fails, nothing has been changed and the error gets the French prefix.
    if (auto copie = imap::copier(client, uid, corbeille); !copie)
        return erreur("D\u00e9placement impossible : " + copie.texte_erreur());
    // The \Deleted flag is set only after a successful copy. Its failure text is passed through
    // without a prefix.
    if (auto marque = imap::marquer_supprime(client, uid); !marque) return marque.erreur();
    // Without UIDPLUS the mail stays here, flagged \Deleted: still a success.
    (void)imap::effacer(client, uid);
    return Rien{};
}

}  // namespace velquin::mail
