/*
 * Runs LIST through the client and keeps the folder of each LIST response, skipping malformed
 * ones; a failed command returns its error.
 */
#include "mail/imap/liste.hpp"

namespace velquin::mail::imap {

Resultat<std::vector<DossierListe>> lister_dossiers(Client& client) {
    std::vector<DossierListe> dossiers;
    auto r = client.executer("LIST \"\" *", [&](Reponse& rep) {
        if (rep.nom != "LIST") return;
        if (auto d = rep.dossier()) dossiers.push_back(std::move(*d));
    });
    if (!r) return r.erreur();
    return dossiers;
}

}  // namespace velquin::mail::imap
