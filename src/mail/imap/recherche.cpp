/*
 * Builds UID SEARCH criteria and runs the search. The client passes each response to a
 * Trouvailles, which appends its numbers and now and then sorts and deduplicates them so repeats
 * cannot pile up. finir compacts once more and hands back the distinct UIDs in ascending order.
 */
#include "mail/imap/recherche.hpp"

#include <algorithm>

namespace velquin::mail::imap {

namespace {

// Hits are sorted and repeats dropped whenever they grow by this many.
constexpr std::size_t kTassement = 1u << 20;

}  // namespace

std::string critere_uids_depuis(std::uint32_t premier) { return "UID " + std::to_string(premier) + ":*"; }

std::optional<std::string> critere_depuis_date(std::string_view date) {
    const bool simple = std::all_of(date.begin(), date.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!simple) return std::nullopt;
    return "SINCE " + std::string(date);
}

std::string critere_texte(std::string_view texte) {
    std::string t;
    for (char c : texte) {
        // A quote, CR or LF in the text could close the quoted criterion or end the command line,
        // so they are dropped.
        if (c == '"' || c == '\r' || c == '\n') continue;
        if (c == '\\') t += '\\';
        t += c;
    }
    return "OR OR SUBJECT \"" + t + "\" FROM \"" + t + "\" TO \"" + t + "\"";
}

void Trouvailles::recueillir(const Reponse& reponse) {
    const auto n = reponse.recherche();
    uids_.insert(uids_.end(), n.begin(), n.end());
    // Compacts only once kTassement new hits have come in past the size at the last compaction, so
    // the sorting cost is spread over about a million inserts.
    if (uids_.size() > tasses_ + kTassement) tasser();
}

void Trouvailles::tasser() {
    std::sort(uids_.begin(), uids_.end());
    uids_.erase(std::unique(uids_.begin(), uids_.end()), uids_.end());
    tasses_ = uids_.size();
}

std::vector<std::uint32_t> Trouvailles::finir() && {
    tasser();
    return std::move(uids_);
}

Resultat<std::vector<std::uint32_t>> rechercher(Client& client, std::string_view critere) {
    Trouvailles trouvailles;
    auto r = client.executer("UID SEARCH " + std::string(critere),
                             [&](Reponse& rep) { trouvailles.recueillir(rep); });
    if (!r) return r.erreur();
    return std::move(trouvailles).finir();
}

}  // namespace velquin::mail::imap
