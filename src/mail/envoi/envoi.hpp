#pragma once
// One mail to send, as the page hands it over, and its readers.

#include <optional>
#include <string>
#include <vector>

#include "lib/base/json.hpp"
#include "lib/base/resultat.hpp"

namespace velquin::mail {

struct PieceJointe {
    std::string nom;
    std::string type_mime;
    std::string base64;
};

struct Envoi {
    std::vector<std::string> a;
    std::vector<std::string> cc;
    std::string objet;
    std::string texte;
    std::vector<PieceJointe> pieces;
    std::optional<std::string> repond_a;
    std::optional<std::string> references;
    std::optional<std::string> dossier_envoyes;
};

// An object (the five required keys, the optional ones absent or null, other
// keys ignored) or an array of exactly eight values in field order. Errors in
// the JSON reader's words, naming "struct Envoi".
Resultat<Envoi> lire_envoi(const Json& v);

// An object or an array of exactly three texts; errors name "struct PieceJointe".
Resultat<PieceJointe> lire_piece_jointe(const Json& v);

}  // namespace velquin::mail
