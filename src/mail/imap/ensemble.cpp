/*
 * For example, {3, 7, 12} gives "3,7,12"; an empty span gives an empty string.
 */
#include "mail/imap/ensemble.hpp"

namespace velquin::mail::imap {

std::string ensemble_uids(std::span<const std::uint32_t> uids) {
    std::string r;
    for (std::uint32_t u : uids) {
        if (!r.empty()) r += ',';
        r += std::to_string(u);
    }
    return r;
}

}  // namespace velquin::mail::imap
