#include "pont/gestionnaire.hpp"

#include <string>
#include <unordered_map>

namespace velquin {

const Commande* trouver_commande(std::string_view nom) {
    static const auto index = [] {
        std::unordered_map<std::string_view, const Commande*> m;
        for (const auto& c : table_commandes()) m.emplace(c.nom, &c);
        return m;
    }();
    auto it = index.find(nom);
    return it == index.end() ? nullptr : it->second;
}

namespace {

void executer(const Commande& commande, const Appel& appel, Etat& etat) {
    Contexte ctx{*appel.application, etat, appel.requete};
    appel.repondeur(commande.executer(ctx, commande.nom));
}

}  // namespace

bool gestionnaire_commandes(Appel appel, const Services& services) {
    const Commande* commande = trouver_commande(appel.commande);
    if (commande == nullptr) return false;
    if (commande->mode == Mode::sync) {
        executer(*commande, appel, *services.etat);
    } else {
        services.runtime->lancer([commande, appel = std::move(appel), etat = services.etat]() {
            executer(*commande, appel, *etat);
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
