#pragma once
// One command call as the transport hands it to the bridge, and its answer.

#include <chrono>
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


// A body read whole: the JSON arguments, or a file's raw bytes.
using Charge = std::variant<Json, Octets>;

// Request headers, as received (names in any letter case).
using Entetes = std::vector<std::pair<std::string, std::string>>;

// A call's request: its headers and its body, which arrives in pieces. The
// route reads it whole into `charge` before the owner runs, unless the row
// takes the pieces themselves (then `charge` holds no bytes).
struct Requete {
    // No body: JSON null.
    Requete() : Requete(Charge{}) {}
    // As the transport hands it: raw bytes or JSON, still to be read.
    Requete(bool brute, Entetes e, std::shared_ptr<CorpsEnPieces> p)
        : entetes(std::move(e)), pieces(std::move(p)), brute_(brute) {
        if (brute_) charge = Octets{};
    }
    // A body given whole: raw bytes become its one piece; a JSON value is
    // the arguments already read.
    Requete(Charge c, Entetes e = {}) : entetes(std::move(e)), brute_(std::holds_alternative<Octets>(c)) {
        if (brute_) {
            pieces = corps_entier(std::move(std::get<Octets>(c)));
            charge = Octets{};
        } else {
            pieces = corps_entier({});
            charge = std::move(c);
            lue_ = true;
        }
    }

    Entetes entetes;
    std::shared_ptr<CorpsEnPieces> pieces;
    Charge charge;

    bool brute() const { return brute_; }
    // Whether `charge` holds the body read whole.
    bool lue() const { return lue_; }
    void marquer_lue() { lue_ = true; }
    const Octets& octets() const { return std::get<Octets>(charge); }

private:
    bool brute_ = false;
    bool lue_ = false;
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
    // Told, for a sync row, the time it held the calling thread once routed
    // (tracing).
    std::function<void(std::chrono::steady_clock::duration)> sur_fil = {};
};

}  // namespace velquin
