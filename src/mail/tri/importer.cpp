/*
 * Carries out the IMAP side of one sorting batch. importer_sur_session searches from the cursor,
 * lets choisir_lot pick and count the UIDs, then asks all their sizes in one FETCH. It fetches
 * bodies in runs of kTrancheCorps, and importer_tranche analyses each body into a MailTri appended
 * to the shared lot. Too-big entries come before fetched ones within a run, and server order may
 * differ from UID order, so the entries are sorted by UID once all runs are done.
 */
#include "mail/tri/importer.hpp"

#include <algorithm>
#include <map>
#include <span>

#include "mail/imap/client.hpp"
#include "mail/imap/fetch.hpp"
#include "mail/imap/recherche.hpp"
#include "mail/mime/analyse.hpp"
#include "mail/tri/limites.hpp"
#include "mail/tri/mail_tri.hpp"
#include "mail/tri/selection.hpp"

namespace velquin::mail::tri {

namespace {

// One run: too-big entries in UID order, then the fetched mails in the
// server's order, each analysed as it arrives and its body dropped at once. A
// body longer than the limit, whatever size was announced, is too big too.
Resultat<Rien> importer_tranche(imap::Client& client, std::span<const std::uint32_t> tranche,
                                const std::map<std::uint32_t, std::uint64_t>& t, std::vector<MailTri>& mails) {
    for (std::uint32_t u : tranche)
        if (trop_gros(u, t)) mails.push_back(mail_trop_gros(u));
    const auto a_lire = filtrer_taille(tranche, t);
    if (a_lire.empty()) return Rien{};
    return imap::corps_par_lot(client, a_lire, TAILLE_MAX_MAIL, [&](const imap::CorpsRecu& recu) {
        if (!recu.octets) {
            mails.push_back(mail_trop_gros(recu.uid));
            return;
        }
        // A mail whose analysis fails gets no entry at all.
        if (auto analyse = mime::analyser_mail(*recu.octets)) {
            const auto& date = recu.date_interne;
            // The internal date is passed on only when the server sent one; construire_mail_tri
            // uses it only when the Date header is empty.
            mails.push_back(construire_mail_tri(
                recu.uid, *analyse, date ? std::optional<std::string_view>(*date) : std::nullopt));
        }
    });
}

}  // namespace

Resultat<LotTri> importer_sur_session(imap::Client& client, std::optional<std::uint32_t> depuis_uid,
                                      const std::optional<std::string>& depuis_date, std::uint32_t max) {
    LotTri lot;
    // A selection without UIDVALIDITY or UIDNEXT reports 0.
    lot.uid_validity = client.selection().uid_validite.value_or(0);
    lot.uid_suivant = client.selection().uid_suivant.value_or(0);

    auto trouves = imap::rechercher(client, critere_recherche(depuis_uid, depuis_date));
    if (!trouves) return trouves.erreur();
    auto choix = choisir_lot(std::move(*trouves), depuis_uid, max);
    // Nothing found after the cursor: the lot has no mails, reste is 0, and no sizes are fetched.
    if (choix.lot.empty()) return lot;
    lot.reste = choix.reste;

    // The map goes from UID to announced size; a UID missing from it is treated as not too big by
    // trop_gros.
    auto t = imap::tailles(client, choix.lot);
    if (!t) return t.erreur();
    const std::span<const std::uint32_t> tout(choix.lot);
    for (std::size_t debut = 0; debut < tout.size(); debut += kTrancheCorps) {
        // With 25 UIDs, the runs are 0..9, 10..19 and 20..24; the last is cut to 5 by min.
        auto tranche = tout.subspan(debut, std::min(kTrancheCorps, tout.size() - debut));
        // The first failed run ends the whole batch, and the entries gathered so far are dropped.
        if (auto r = importer_tranche(client, tranche, *t, lot.mails); !r) return r.erreur();
    }
    std::stable_sort(lot.mails.begin(), lot.mails.end(),
                     [](const MailTri& a, const MailTri& b) { return a.uid < b.uid; });
    return lot;
}

}  // namespace velquin::mail::tri
