#pragma once
// A saved mailbox and its account file.

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin::mail {

// One saved mailbox. The password is not here: it lives in the secure storage.
struct Compte {
    std::string email;
    std::string nom;
    std::string utilisateur;
    std::string imap_hote;
    std::uint16_t imap_port = 0;
    std::string smtp_hote;
    std::uint16_t smtp_port = 0;

    bool operator==(const Compte&) const = default;
};

// The answer form: the seven members in field order.
void to_json(JsonOrdonne& j, const Compte& c);

// The account file's bytes: pretty-printed, two-space indent, members in
// field order, UTF-8 as is, no newline after the closing brace.
std::string ecrire_compte(const Compte& c);

// Reads the account file's text: one JSON object holding the seven members
// (others ignored; "missing field `{}`", "duplicate field `{}`") or an array
// of the seven values, and nothing after it but white space. Errors carry
// their place as "{} at line {} column {}".
Resultat<Compte> lire_compte(std::string_view texte);

}  // namespace velquin::mail
