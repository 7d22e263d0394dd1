#pragma once
// Which UIDs a batch asks for, and in which pieces it fetches them.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mail/imap/ensemble.hpp"

namespace velquin::mail::tri {

// The UID SEARCH criterion: "UID {n+1}:*" from a UID cursor (the ceiling
// 4294967295 stays), else "SINCE {date}" when the date holds only ASCII
// letters, digits and "-", else "SINCE 1-Jan-2100" (matches nothing).
std::string critere_recherche(std::optional<std::uint32_t> depuis_uid,
                              const std::optional<std::string>& depuis_date);

// `max` within 1..LOT_MAX.
std::uint32_t taille_lot(std::uint32_t max);

struct LotChoisi {
    std::vector<std::uint32_t> lot;  // the oldest UIDs, ascending
    std::uint32_t reste = 0;         // UIDs found beyond the batch
};

// From the searched UIDs (any order, repeats allowed): drops those at or below
// the UID cursor, sorts, keeps the batch's first ones and counts the rest.
LotChoisi choisir_lot(std::vector<std::uint32_t> uids, std::optional<std::uint32_t> depuis_uid, std::uint32_t max);

using imap::ensemble_uids;

// The UIDs of a run whose size is at most TAILLE_MAX_MAIL or unknown.
std::vector<std::uint32_t> filtrer_taille(std::span<const std::uint32_t> tranche,
                                        const std::map<std::uint32_t, std::uint64_t>& tailles);

// Whether a UID's known size exceeds TAILLE_MAX_MAIL.
bool trop_gros(std::uint32_t uid, const std::map<std::uint32_t, std::uint64_t>& tailles);

}  // namespace velquin::mail::tri
