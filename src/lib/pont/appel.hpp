#pragma once
// One command call as the transport hands it to the bridge, and its answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/pont/application.hpp"
#include "lib/base/json.hpp"
#include "lib/base/octets.hpp"
#include "lib/pont/corps_en_pieces.hpp"

namespace velquin {


// A payload is either a JSON value or raw bytes.
using Charge = std::variant<Json, Octets>;

// Request headers, as received (names in any letter case).
using Entetes = std::vector<std::pair<std::string, std::string>>;

struct Requete {
    Charge charge;
    Entetes entetes;
    // For a row that takes its body in pieces: the body, `charge` then holds
    // no bytes.
    std::shared_ptr<CorpsEnPieces> pieces = {};

    bool brute() const { return std::holds_alternative<Octets>(charge); }
    const Octets& octets() const { return std::get<Octets>(charge); }
};

// The one answer of a call: compact JSON text on success, the error text on failure.
struct Reponse {
    bool succes = false;
    std::string corps;

    static Reponse valeur(std::string json) { return {true, std::move(json)}; }
    static Reponse echec(std::string texte) { return {false, std::move(texte)}; }
};

using Repondeur = std::function<void(Reponse)>;

struct Appel {
    std::string commande;
    Requete requete;
    std::shared_ptr<Application> application;
    Repondeur repondeur;
    // The label of the calling window, whose grants allow plugin operations.
    std::string fenetre = {};
};

}  // namespace velquin
