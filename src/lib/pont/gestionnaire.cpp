#include "lib/pont/gestionnaire.hpp"

#include <string>

namespace velquin {

TableCommandes::TableCommandes(std::vector<Commande> lignes) : lignes_(std::move(lignes)) {
    for (const auto& c : lignes_) index_.emplace(c.nom, &c);
}

const Commande* TableCommandes::trouver(std::string_view nom) const {
    auto it = index_.find(nom);
    return it == index_.end() ? nullptr : it->second;
}

std::string appel_refuse(std::string_view nom, std::string_view fenetre) {
    return std::string(nom) + " not allowed on window " + std::string(fenetre);
}

namespace {

// The call is served once, from its own copy: its arguments are moved out.
void servir(const Commande& commande, Appel& appel, Etat& etat, Runtime* runtime) {
    Contexte ctx{*appel.application, etat, appel.requete, runtime, appel.fenetre, &appel.repondeur, &appel.requete};
    if (auto r = commande.operation(ctx, commande.nom)) appel.repondeur(std::move(*r));
}

bool permise(const Commande& commande, const Appel& appel, const Services& services) {
    if (commande.permissions.empty()) return true;
    return services.permis && services.permis(appel.fenetre, commande.permissions);
}

}  // namespace

void traiter_appel(Appel appel, const Services& services) {
    const Commande* commande = services.table->trouver(appel.commande);
    if (commande == nullptr) {
        if (appel.commande.starts_with("plugin:"))
            appel.repondeur(Reponse::echec(appel_refuse(appel.commande, appel.fenetre)));
        else
            appel.repondeur(Reponse::echec("Command " + appel.commande + " not found"));
        return;
    }
    if (!permise(*commande, appel, services)) {
        appel.repondeur(Reponse::echec(appel_refuse(appel.commande, appel.fenetre)));
        return;
    }
    if (commande->mode == Mode::fenetre) {
        servir(*commande, appel, *services.etat, services.runtime);
        return;
    }
    auto tache = [commande, appel = std::move(appel), etat = services.etat, runtime = services.runtime]() mutable {
        servir(*commande, appel, *etat, runtime);
    };
    if (commande->mode == Mode::reseau) services.runtime->soumettre_bloquant(std::move(tache));
    else services.runtime->soumettre(std::move(tache));
}

}  // namespace velquin
