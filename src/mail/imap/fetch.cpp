/*
 * Each form sends a single FETCH through Client::executer and filters the untagged answers in its
 * collector. lignes_positions filters by position range and a set of positions seen. The UID forms
 * use Attendus, which accepts each requested UID once. The body fetches raise the Plafonds,
 * because one answer may carry a whole message.
 */
#include "mail/imap/fetch.hpp"

#include <set>
#include <utility>

#include "mail/imap/ensemble.hpp"
#include "mail/imap/lecteur.hpp"

namespace velquin::mail::imap {

namespace {

constexpr std::string_view kElementsLigne = " (UID FLAGS ENVELOPE INTERNALDATE RFC822.SIZE)";

// The UIDs asked for and not answered yet.
class Attendus {
public:
    // Duplicate UIDs in the request collapse into one entry.
    explicit Attendus(std::span<const std::uint32_t> uids) : reste_(uids.begin(), uids.end()) {}
    // Whether the response is the first answer for one of them.
    bool prendre(const Reponse& r) {
        if (r.nom != "FETCH") return false;
        const auto uid = r.uid();
        // erase returns 1 only the first time a requested UID answers. Unrequested UIDs, rows
        // without a UID and repeats all give 0.
        return uid && reste_.erase(*uid) == 1;
    }

private:
    std::set<std::uint32_t> reste_;
};

}  // namespace

Resultat<std::vector<Reponse>> lignes_positions(Client& client, std::uint32_t bas, std::uint32_t haut) {
    std::vector<Reponse> lignes;
    std::set<std::uint32_t> vues;
    auto r = client.executer("FETCH " + std::to_string(bas) + ":" + std::to_string(haut) + std::string(kElementsLigne),
                             [&](Reponse& rep) {
                                 // Rows that are not FETCH, carry no number, or fall outside
                                 // bas..haut are ignored. A repeated position keeps only its first
                                 // row.
                                 if (rep.nom != "FETCH" || !rep.numero || *rep.numero < bas || *rep.numero > haut)
                                     return;
                                 if (vues.insert(*rep.numero).second) lignes.push_back(std::move(rep));
                             });
    if (!r) return r.erreur();
    return lignes;
}

Resultat<std::vector<Reponse>> lignes_uids(Client& client, std::span<const std::uint32_t> uids) {
    std::vector<Reponse> lignes;
    Attendus attendus(uids);
    auto r = client.executer("UID FETCH " + ensemble_uids(uids) + std::string(kElementsLigne), [&](Reponse& rep) {
        if (attendus.prendre(rep)) lignes.push_back(std::move(rep));
    });
    if (!r) return r.erreur();
    return lignes;
}

Resultat<std::map<std::uint32_t, std::uint64_t>> tailles(Client& client, std::span<const std::uint32_t> uids) {
    std::map<std::uint32_t, std::uint64_t> t;
    Attendus attendus(uids);
    auto r = client.executer("UID FETCH " + ensemble_uids(uids) + " (UID RFC822.SIZE)", [&](Reponse& rep) {
        // The dereference is sound because prendre accepted the row only if it had a UID.
        if (attendus.prendre(rep)) t[*rep.uid()] = rep.taille().value_or(0);
    });
    if (!r) return r.erreur();
    return t;
}

Resultat<std::optional<std::string>> corps(Client& client, std::uint32_t uid) {
    std::optional<std::string> octets;
    Plafonds plafonds;
    // The whole body may reach kTailleMaxReponse, so that much is added on top of the usual
    // command allowance.
    plafonds.commande = kTailleMaxReponse + kOctetsMaxCommande;
    auto r = client.executer(
        "UID FETCH " + std::to_string(uid) + " BODY.PEEK[]",
        [&](Reponse& rep) {
            if (octets || rep.nom != "FETCH") return;
            // A row without a UID is still accepted; a row for another UID is skipped.
            if (auto u = rep.uid(); u && *u != uid) return;
            Valeur* v = rep.corps_entier();
            // A literal that was dropped unread leaves `octets` empty, so the result is nullopt.
            if (v && v->type != TypeValeur::ecarte) octets = std::move(v->texte);
        },
        plafonds);
    if (!r) return r.erreur();
    return octets;
}

Resultat<Rien> corps_par_lot(Client& client, std::span<const std::uint32_t> uids, std::size_t taille_max,
                             const std::function<void(const CorpsRecu&)>& recevoir) {
    Attendus attendus(uids);
    Plafonds plafonds;
    // The allowance grows by taille_max per UID. For example, 3 UIDs with a 10 MiB limit give 64 +
    // 30 MiB.
    plafonds.commande = kOctetsMaxCommande + uids.size() * taille_max;
    plafonds.litteral = taille_max;
    return client.executer(
        "UID FETCH " + ensemble_uids(uids) + " (UID INTERNALDATE BODY.PEEK[])",
        [&](Reponse& rep) {
            const Valeur* v = rep.corps_entier();
            // The body is checked before prendre, so a row for this UID that carries no body does
            // not use up its one turn.
            if (!v || !attendus.prendre(rep)) return;
            CorpsRecu recu;
            recu.uid = *rep.uid();
            // The pointer refers into `rep`, so it is valid only while `recevoir` runs. A body of
            // more than taille_max bytes is passed on as nullptr.
            if (v->type != TypeValeur::ecarte && v->texte.size() <= taille_max) recu.octets = &v->texte;
            recu.date_interne = rep.date_interne();
            recevoir(recu);
        },
        plafonds);
}

}  // namespace velquin::mail::imap
