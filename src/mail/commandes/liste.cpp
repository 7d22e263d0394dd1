#include "mail/commandes/liste.hpp"

#include "mail/compte/session.hpp"
#include "mail/imap/client.hpp"
#include "mail/imap/ensemble.hpp"

namespace velquin::mail {

namespace {

constexpr std::string_view ELEMENTS_LIGNE = "(UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)";

// One row per FETCH response, highest UID first.
Resultat<std::vector<LigneMail>> lignes(imap::Client& client, const std::string& commande) {
    auto reponses = client.executer(commande);
    if (!reponses) return reponses.erreur();
    std::vector<LigneMail> r;
    for (const auto& rep : *reponses)
        if (rep.nom == "FETCH") r.push_back(ligne_mail(rep));
    trier_par_uid(r);
    return r;
}

}  // namespace

Resultat<std::vector<DossierMail>> lister_dossiers(Application& app, std::string_view cle) {
    return avec_session<std::vector<DossierMail>>(
        app, cle, std::nullopt, [](imap::Client& client) -> Resultat<std::vector<DossierMail>> {
            auto reponses = client.executer("LIST \"\" *");
            if (!reponses) return reponses.erreur();
            std::vector<DossierMail> dossiers;
            for (const auto& rep : *reponses) {
                auto d = rep.dossier();
                if (!d || rep.nom != "LIST") continue;
                bool non_selectionnable = false;
                for (const auto& a : d->attributs)
                    if (a == "\\Noselect") non_selectionnable = true;
                if (non_selectionnable) continue;
                dossiers.push_back({d->nom, role_dossier(d->nom, d->attributs)});
            }
            trier_dossiers(dossiers);
            return dossiers;
        });
}

Resultat<PageMails> lister_mails(Application& app, std::string_view cle, std::string_view dossier,
                                 std::uint32_t page, const std::optional<std::string>& recherche) {
    return avec_session<PageMails>(app, cle, dossier, [&](imap::Client& client) -> Resultat<PageMails> {
        PageMails resultat;
        auto commande = commande_recherche(recherche);
        if (!commande) {
            const std::uint32_t existe = client.selection().existe;
            resultat.total = existe;
            auto plage = plage_page(existe, page);
            if (!plage) return resultat;
            auto l = lignes(client, "FETCH " + std::to_string(plage->first) + ":" + std::to_string(plage->second) +
                                        " " + std::string(ELEMENTS_LIGNE));
            if (!l) return l.erreur();
            resultat.lignes = std::move(*l);
            return resultat;
        }
        auto reponses = client.executer(*commande);
        if (!reponses) return reponses.erreur();
        const auto resultats = resultats_recherche(*reponses);
        resultat.total = static_cast<std::uint32_t>(resultats.size());
        const auto uids = uids_page(resultats, page);
        if (uids.empty()) return resultat;
        auto l = lignes(client, "UID FETCH " + imap::ensemble_uids(uids) + " " + std::string(ELEMENTS_LIGNE));
        if (!l) return l.erreur();
        resultat.lignes = std::move(*l);
        return resultat;
    });
}

}  // namespace velquin::mail
