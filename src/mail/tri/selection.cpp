/*
 * Decides which UIDs a batch covers. critere_recherche turns the UID cursor or the date into the
 * UID SEARCH criterion. choisir_lot sorts and deduplicates the results, drops those not above the
 * cursor, and keeps at most taille_lot of them. trop_gros and filtrer_taille then use the
 * announced sizes to split each run of the batch into bodies to fetch and too-big entries.
 */
#include "mail/tri/selection.hpp"

#include <algorithm>
#include <limits>

#include "mail/imap/recherche.hpp"
#include "mail/tri/limites.hpp"

namespace velquin::mail::tri {

std::string critere_recherche(std::optional<std::uint32_t> depuis_uid,
                              const std::optional<std::string>& depuis_date) {
    if (depuis_uid) {
        // At 4294967295, adding 1 would wrap to 0; the cursor itself is searched instead, and
        // choisir_lot drops it afterwards because it is not above the cursor.
        std::uint32_t debut = *depuis_uid == std::numeric_limits<std::uint32_t>::max() ? *depuis_uid : *depuis_uid + 1;
        return imap::critere_uids_depuis(debut);
    }
    if (depuis_date)
        if (auto c = imap::critere_depuis_date(*depuis_date)) return *c;
    return std::string(imap::kCritereAucun);
}

// A max of 0 gives 1; a max of 500 gives 100.
std::uint32_t taille_lot(std::uint32_t max) { return std::clamp<std::uint32_t>(max, 1, LOT_MAX); }

LotChoisi choisir_lot(std::vector<std::uint32_t> uids, std::optional<std::uint32_t> depuis_uid, std::uint32_t max) {
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    // The search "n:*" can return the highest UID even when it is below n, so everything at or
    // below the cursor is removed here.
    if (depuis_uid) uids.erase(uids.begin(), std::upper_bound(uids.begin(), uids.end(), *depuis_uid));
    const std::size_t n = taille_lot(max);
    LotChoisi s;
    if (uids.size() > n) {
        // With 130 distinct UIDs and max 100, the lot keeps the 100 smallest and reste is 30.
        s.reste = static_cast<std::uint32_t>(uids.size() - n);
        uids.resize(n);
    }
    s.lot = std::move(uids);
    return s;
}

bool trop_gros(std::uint32_t uid, const std::map<std::uint32_t, std::uint64_t>& tailles) {
    auto it = tailles.find(uid);
    // An unknown size counts as not too big, and exactly TAILLE_MAX_MAIL bytes is still allowed.
    return it != tailles.end() && it->second > TAILLE_MAX_MAIL;
}

std::vector<std::uint32_t> filtrer_taille(std::span<const std::uint32_t> tranche,
                                          const std::map<std::uint32_t, std::uint64_t>& tailles) {
    std::vector<std::uint32_t> r;
    for (std::uint32_t u : tranche)
        if (!trop_gros(u, tailles)) r.push_back(u);
    return r;
}

}  // namespace velquin::mail::tri
