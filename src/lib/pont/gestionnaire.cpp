#include "lib/pont/gestionnaire.hpp"

#include <string>

namespace velquin {

TableCommandes::TableCommandes(std::span<const Commande> commandes) : commandes_(commandes) {
    for (const auto& c : commandes_) index_.emplace(c.nom, &c);
}

const Commande* TableCommandes::trouver(std::string_view nom) const {
    auto it = index_.find(nom);
    return it == index_.end() ? nullptr : it->second;
}

namespace {

void executer(const Commande& commande, const Appel& appel, Etat& etat, Runtime* runtime) {
    Contexte ctx{*appel.application, etat, appel.requete, runtime};
    appel.repondeur(commande.executer(ctx, commande.nom));
}

}  // namespace

bool gestionnaire_commandes(Appel appel, const Services& services) {
    const Commande* commande = services.table->trouver(appel.commande);
    if (commande == nullptr) return false;
    if (commande->mode == Mode::sync) {
        executer(*commande, appel, *services.etat, services.runtime);
    } else {
        services.runtime->lancer([commande, appel = std::move(appel), etat = services.etat, runtime = services.runtime]() {
            executer(*commande, appel, *etat, runtime);
        });
    }
    return true;
}

void traiter_appel(Appel appel, const Services& services) {
    auto repondeur = appel.repondeur;
    std::string nom = appel.commande;
    if (!gestionnaire_commandes(std::move(appel), services))
        repondeur(Reponse::echec("Command " + nom + " not found"));
}

}  // namespace velquin
