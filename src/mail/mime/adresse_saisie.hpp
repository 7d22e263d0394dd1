#pragma once
// One mailbox read from what a user typed, through GMime's address parser.

#include <optional>
#include <string>
#include <string_view>

namespace velquin::mail::mime {

struct AdresseSaisie {
    std::string nom;          // display name, decoded; empty when none
    std::string adresse;      // the address as typed
    std::string adresse_idn;  // the same with an ASCII (punycode) domain
};

// Exactly one mailbox (an address, or a display name and an address in angle
// brackets); nullopt for anything else: several addresses, a group, nothing.
std::optional<AdresseSaisie> analyser_adresse(std::string_view texte);

}  // namespace velquin::mail::mime
