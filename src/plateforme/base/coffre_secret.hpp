#pragma once
// Secure storage over the Secret Service (libsecret): one item per account in
// the default collection, with the attributes service = "Pelmora mail" and
// account = the account text, labelled "Pelmora mail (<account>)". A locked
// collection is unlocked through the desktop's prompt.

#include "lib/pont/coffre.hpp"

namespace velquin::plateforme {

class CoffreSecret : public Coffre {
public:
    Resultat<std::string> lire(std::string_view identifiant) override;
    Resultat<Rien> ecrire(std::string_view identifiant, std::string_view secret) override;
    Resultat<Rien> oublier(std::string_view identifiant) override;
};

}  // namespace velquin::plateforme
