#pragma once
// A mailbox's entry in the secure storage: service "Pelmora mail", account
// "<key>:<email>".

#include <string>
#include <string_view>

#include "lib/pont/coffre.hpp"

namespace velquin::mail {

// "<key>:<email>"
std::string identifiant_trousseau(std::string_view cle, std::string_view email);

class EntreeTrousseau {
public:
    EntreeTrousseau(Coffre& coffre, std::string identifiant) : coffre_(coffre), identifiant_(std::move(identifiant)) {}

    Resultat<std::string> lire() const { return coffre_.lire(identifiant_); }
    // Creates the entry or replaces its password.
    Resultat<Rien> definir(std::string_view mot_de_passe) const { return coffre_.ecrire(identifiant_, mot_de_passe); }
    Resultat<Rien> supprimer() const { return coffre_.oublier(identifiant_); }
    const std::string& identifiant() const { return identifiant_; }

private:
    Coffre& coffre_;
    std::string identifiant_;
};

inline EntreeTrousseau entree_trousseau(Coffre& coffre, std::string identifiant) {
    return EntreeTrousseau(coffre, std::move(identifiant));
}

}  // namespace velquin::mail
