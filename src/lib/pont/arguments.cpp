/*
 * Finds one argument in a call's JSON object and builds the error text the bridge reports when the
 * argument is wrong.
 */
#include "lib/pont/arguments.hpp"

namespace velquin {

std::string arguments_invalides(std::string_view cle, std::string_view commande, std::string_view interieur) {
    std::string s = "invalid args `";
    s += cle;
    s += "` for command `";
    s += commande;
    s += "`: ";
    s += interieur;
    return s;
}

namespace arg {

Resultat<const Json*> chercher(std::string_view cle, std::string_view commande, const Requete& requete,
                               bool requis) {
    // A raw-bytes request has no keys, so every lookup fails here, even for an optional argument.
    if (requete.brute()) {
        return erreur(arguments_invalides(cle, commande,
                                          "command " + std::string(commande) + " expected a value for key " +
                                              std::string(cle) + " but the IPC call used a bytes payload"));
    }
    const Json& charge = std::get<Json>(requete.charge);
    const Json* trouve = nullptr;
    // A payload that is not an object, including null for no body, finds nothing; that fails only
    // when the key is required.
    if (charge.is_object()) {
        auto it = charge.find(std::string(cle));
        if (it != charge.end()) trouve = &*it;
    }
    if (trouve == nullptr && requis) {
        return erreur(arguments_invalides(
            cle, commande, "command " + std::string(commande) + " missing required key " + std::string(cle)));
    }
    return trouve;
}

}  // namespace arg
}  // namespace velquin
