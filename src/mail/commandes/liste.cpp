/*
 * Answers the folder list and one page of a folder's mails, each inside an IMAP session on the
 * enterprise's mailbox. Without a search text, a page is a range of sequence numbers counted down
 * from the newest. With one, the server's hits are reversed and sliced into pages of UIDs. Both
 * paths fetch rows, then sort them through lignes.
 */
#include "mail/commandes/liste.hpp"

#include "mail/compte/session.hpp"
#include <algorithm>

#include "mail/imap/client.hpp"
#include "mail/imap/fetch.hpp"
#include "mail/imap/liste.hpp"
#include "mail/imap/recherche.hpp"

namespace velquin::mail {

namespace {

// One row per FETCH response, highest UID first.
Resultat<std::vector<LigneMail>> lignes(Resultat<std::vector<imap::Reponse>> reponses) {
    if (!reponses) return reponses.erreur();
    std::vector<LigneMail> r;
    r.reserve(reponses->size());
    for (const auto& rep : *reponses) r.push_back(ligne_mail(rep));
    // Sorted after fetching, so the order of the FETCH responses is not relied on.
    trier_par_uid(r);
    return r;
}

}  // namespace

Resultat<std::vector<DossierMail>> lister_dossiers(Application& app, std::string_view cle) {
    return avec_session<std::vector<DossierMail>>(
        app, cle, std::nullopt, [](imap::Client& client) -> Resultat<std::vector<DossierMail>> {
            auto liste = imap::lister_dossiers(client);
            if (!liste) return liste.erreur();
            std::vector<DossierMail> dossiers;
            for (const auto& d : *liste) {
                bool non_selectionnable = false;
                for (const auto& a : d.attributs)
                    if (a == "\\Noselect") non_selectionnable = true;
                if (non_selectionnable) continue;
                dossiers.push_back({d.nom, role_dossier(d.nom, d.attributs)});
            }
            trier_dossiers(dossiers);
            return dossiers;
        });
}

Resultat<PageMails> lister_mails(Application& app, std::string_view cle, std::string_view dossier,
                                 std::uint32_t page, const std::optional<std::string>& recherche) {
    return avec_session<PageMails>(app, cle, dossier, [&](imap::Client& client) -> Resultat<PageMails> {
        PageMails resultat;
        auto critere = critere_recherche(recherche);
        if (!critere) {
            // The total is the message count that the folder's selection reported.
            const std::uint32_t existe = client.selection().existe;
            resultat.total = existe;
            auto plage = plage_page(existe, page);
            // A page past the end returns the total with no rows, not an error.
            if (!plage) return resultat;
            auto l = lignes(imap::lignes_positions(client, plage->first, plage->second));
            if (!l) return l.erreur();
            resultat.lignes = std::move(*l);
            return resultat;
        }
        auto resultats = imap::rechercher(client, *critere);
        if (!resultats) return resultats.erreur();
        // uids_page expects the hits highest first.
        std::reverse(resultats->begin(), resultats->end());  // highest first
        // The total counts every hit, not just this page.
        resultat.total = static_cast<std::uint32_t>(resultats->size());
        const auto uids = uids_page(*resultats, page);
        if (uids.empty()) return resultat;
        auto l = lignes(imap::lignes_uids(client, uids));
        if (!l) return l.erreur();
        resultat.lignes = std::move(*l);
        return resultat;
    });
}

}  // namespace velquin::mail
