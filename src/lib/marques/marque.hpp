#pragma once
// The brand record and its file "marque.json".

#include <optional>
#include <string>
#include <string_view>

#include "lib/base/json.hpp"

namespace velquin {

struct Marque {
    std::string id;
    std::string nom;
    std::string description;
    std::string couleur;
};

void to_json(JsonOrdonne& j, const Marque& m);

// Two-space indent, members in record order, no line feed at the end.
std::string texte_marque_json(const Marque& m);

// Members in any order, others ignored; none when a member is missing,
// given twice or not text, or when anything but white space follows.
std::optional<Marque> lire_marque_json(std::string_view texte);

}  // namespace velquin
