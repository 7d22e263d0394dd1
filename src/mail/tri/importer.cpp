#include "mail/tri/importer.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "mail/imap/client.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/mail_tri.hpp"
#include "mail/tri/selection.hpp"

namespace velquin::mail::tri {

namespace {

std::string joindre(const std::vector<std::string>& uids) {
    std::string r;
    for (const auto& u : uids) {
        if (!r.empty()) r += ',';
        r += u;
    }
    return r;
}

Resultat<std::vector<std::uint32_t>> rechercher(imap::Client& client, const std::string& critere) {
    auto r = client.executer("UID SEARCH " + critere);
    if (!r) return r.erreur();
    std::vector<std::uint32_t> uids;
    for (const auto& rep : *r)
        for (std::uint32_t u : rep.recherche()) uids.push_back(u);
    return uids;
}

Resultat<std::map<std::uint32_t, std::uint64_t>> tailles(imap::Client& client, std::span<const std::uint32_t> lot) {
    auto r = client.executer("UID FETCH " + ensemble_uids(lot) + " (UID RFC822.SIZE)");
    if (!r) return r.erreur();
    std::map<std::uint32_t, std::uint64_t> t;
    for (const auto& rep : *r) {
        if (rep.nom != "FETCH") continue;
        if (auto uid = rep.uid()) t[*uid] = rep.taille().value_or(0);
    }
    return t;
}

// One run: too-big entries in UID order, then the fetched mails in the
// server's order. The run's bodies are dropped when it returns.
Resultat<Rien> importer_tranche(imap::Client& client, std::span<const std::uint32_t> tranche,
                                const std::map<std::uint32_t, std::uint64_t>& t, std::vector<MailTri>& mails) {
    for (std::uint32_t u : tranche)
        if (trop_gros(u, t)) mails.push_back(mail_trop_gros(u));
    const auto a_lire = filtrer_taille(tranche, t);
    if (a_lire.empty()) return Rien{};
    auto r = client.executer("UID FETCH " + joindre(a_lire) + " (UID INTERNALDATE BODY.PEEK[])");
    if (!r) return r.erreur();
    for (auto& rep : *r) {
        auto uid = rep.uid();
        const std::string* corps = rep.corps();
        if (rep.nom == "FETCH" && uid && corps != nullptr) {
            if (auto analyse = mime::analyser_mail(*corps)) {
                auto date = rep.date_interne();
                mails.push_back(construire_mail_tri(
                    *uid, *analyse, date ? std::optional<std::string_view>(*date) : std::nullopt));
            }
        }
        rep = imap::Reponse{};  // each source freed once read
    }
    return Rien{};
}

}  // namespace

Resultat<LotTri> importer_sur_session(imap::Client& client, std::optional<std::uint32_t> depuis_uid,
                                      const std::optional<std::string>& depuis_date, std::uint32_t max) {
    LotTri lot;
    lot.uid_validity = client.selection().uid_validite.value_or(0);
    lot.uid_suivant = client.selection().uid_suivant.value_or(0);

    auto trouves = rechercher(client, critere_recherche(depuis_uid, depuis_date));
    if (!trouves) return trouves.erreur();
    auto choix = choisir_lot(std::move(*trouves), depuis_uid, max);
    if (choix.lot.empty()) return lot;
    lot.reste = choix.reste;

    auto t = tailles(client, choix.lot);
    if (!t) return t.erreur();
    const std::span<const std::uint32_t> tout(choix.lot);
    for (std::size_t debut = 0; debut < tout.size(); debut += TRANCHE_CORPS) {
        auto tranche = tout.subspan(debut, std::min(TRANCHE_CORPS, tout.size() - debut));
        if (auto r = importer_tranche(client, tranche, *t, lot.mails); !r) return r.erreur();
    }
    std::stable_sort(lot.mails.begin(), lot.mails.end(),
                     [](const MailTri& a, const MailTri& b) { return a.uid < b.uid; });
    return lot;
}

}  // namespace velquin::mail::tri
