/*
 * Derives a sort number from a mailbox key's segment between its first and second '~'. Examples:
 * "acme" and "acme~x" give 1, "acme~3" gives 3, "acme~+7~b" gives 7, and "acme~4294967296" gives
 * 1.
 */
#include "mail/compte/ordre.hpp"

namespace velquin::mail {

std::uint32_t ordre_compte(std::string_view cle) {
    auto tilde = cle.find('~');
    if (tilde == std::string_view::npos) return 1;
    std::string_view morceau = cle.substr(tilde + 1);
    morceau = morceau.substr(0, morceau.find('~'));
    if (!morceau.empty() && morceau.front() == '+') morceau.remove_prefix(1);
    if (morceau.empty()) return 1;
    std::uint64_t valeur = 0;
    for (char c : morceau) {
        if (c < '0' || c > '9') return 1;
        valeur = valeur * 10 + static_cast<std::uint64_t>(c - '0');
        // The value is checked after each digit, so the 64-bit sum stays far below overflow and
        // anything above 32 bits falls back to 1.
        if (valeur > 0xFFFFFFFFull) return 1;
    }
    return static_cast<std::uint32_t>(valeur);
}

}  // namespace velquin::mail
