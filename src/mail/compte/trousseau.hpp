#pragma once
// A mailbox's entry in the secure storage: service "Pelmora mail", account
// "<key>:<email>".

#include <string>
#include <string_view>

#include "lib/pont/coffre.hpp"

namespace velquin::mail {

// "<key>:<email>"
std::string compte_trousseau(std::string_view cle, std::string_view email);

class EntreeTrousseau {
public:
    EntreeTrousseau(Coffre& coffre, std::string compte) : coffre_(coffre), compte_(std::move(compte)) {}

    Resultat<std::string> lire() const { return coffre_.lire(compte_); }
    // Creates the entry or replaces its password.
    Resultat<Rien> definir(std::string_view mot_de_passe) const { return coffre_.ecrire(compte_, mot_de_passe); }
    Resultat<Rien> supprimer() const { return coffre_.oublier(compte_); }
    const std::string& compte() const { return compte_; }

private:
    Coffre& coffre_;
    std::string compte_;
};

inline EntreeTrousseau entree_trousseau(Coffre& coffre, std::string compte) {
    return EntreeTrousseau(coffre, std::move(compte));
}

}  // namespace velquin::mail
