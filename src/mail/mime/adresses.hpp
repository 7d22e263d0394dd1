#pragma once
// Address headers and the text forms of addresses.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mime/analyse.hpp"

namespace velquin::mail::mime {

// "{name} <{address}>" with both, the address alone without a name, the
// name alone without an address, "" with neither.
std::string adresse_texte(const Adresse& adresse);

// Every address of an address header's value, in order; the members of a
// group in its place (group names dropped). Empty without a value or when
// the value holds no address list.
std::vector<std::string> adresses_texte(std::optional<std::string_view> valeur);

// The first address of a header value; in a group, the first address of the
// first group that has one. RFC 2047 names are decoded.
std::optional<Adresse> premiere_adresse(std::string_view valeur);

}  // namespace velquin::mail::mime
