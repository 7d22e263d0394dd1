/*
 * Provides the secure-storage error texts and an in-memory store. Each of the store's operations
 * takes the same mutex, so it can be called from any thread.
 */
#include "lib/pont/coffre.hpp"

namespace velquin {

std::string echec_coffre(std::string_view cause) {
    return "Platform secure storage failure: " + std::string(cause);
}

std::string acces_coffre(std::string_view cause) {
    return "Couldn't access platform secure storage: " + std::string(cause);
}

Resultat<std::string> CoffreMemoire::lire(std::string_view identifiant) {
    std::lock_guard l(verrou_);
    auto it = secrets_.find(identifiant);
    // An absent identifier fails with kAucuneEntree; oublier does the same.
    if (it == secrets_.end()) return erreur(std::string(kAucuneEntree));
    return it->second;
}

Resultat<Rien> CoffreMemoire::ecrire(std::string_view identifiant, std::string_view secret) {
    std::lock_guard l(verrou_);
    // Writing an existing identifier replaces its secret instead of failing.
    secrets_.insert_or_assign(std::string(identifiant), std::string(secret));
    return Rien{};
}

Resultat<Rien> CoffreMemoire::oublier(std::string_view identifiant) {
    std::lock_guard l(verrou_);
    auto it = secrets_.find(identifiant);
    if (it == secrets_.end()) return erreur(std::string(kAucuneEntree));
    secrets_.erase(it);
    return Rien{};
}

std::size_t CoffreMemoire::taille() const {
    std::lock_guard l(verrou_);
    return secrets_.size();
}

}  // namespace velquin
