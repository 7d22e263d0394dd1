#include "lib/pont/gestionnaire.hpp"

#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "lib/pont/corps_json.hpp"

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

using Horloge = std::chrono::steady_clock;

// Reads the body whole as the row takes it: the JSON arguments, or the raw
// bytes of a row that does not take them in pieces. An error text when it
// cannot be read.
std::optional<std::string> lire_requete(const Commande& commande, Requete& requete) {
    if (requete.lue()) return std::nullopt;
    CorpsEnPieces& corps = *requete.pieces;
    if (!requete.brute()) {
        auto json = lire_corps_json([&] { return corps.suivant(); });
        corps.abandonner();
        if (!json) return json.texte_erreur();
        requete.charge = std::move(json).valeur();
    } else if (!commande.corps_en_pieces) {
        auto octets = lire_entier(corps);
        if (!octets) return octets.texte_erreur();
        requete.charge = std::move(octets).valeur();
    } else {
        return std::nullopt;
    }
    requete.marquer_lue();
    return std::nullopt;
}

// The call is served once: its body is read as the row takes it, then the
// owner runs and answers.
void servir(const Commande& commande, Appel& appel, Etat& etat, Runtime* runtime) {
    try {
        if (auto echec = lire_requete(commande, appel.requete)) {
            appel.repondeur(Reponse::echec(std::move(*echec)));
            return;
        }
        Contexte ctx{*appel.application, etat, appel.requete, runtime, appel.fenetre, &appel.repondeur};
        if (auto r = commande.operation(ctx, commande.nom)) appel.repondeur(std::move(*r));
    } catch (const std::bad_alloc&) {
        appel.repondeur(Reponse::echec(kMemoireInsuffisante));
    }
}

void servir_sur_fil(const Commande& commande, Appel& appel, Etat& etat, Runtime* runtime) {
    auto debut = Horloge::now();
    servir(commande, appel, etat, runtime);
    if (appel.sur_fil) appel.sur_fil(Horloge::now() - debut);
}

bool permise(const Commande& commande, const Appel& appel, const Services& services) {
    if (commande.permissions.empty()) return true;
    return services.permis && services.permis(appel.fenetre, commande.permissions);
}

// A sync call: at once when its body is all there and no call waits ahead
// of it; otherwise its body is read on the file's thread and it runs when
// its turn comes back to this thread.
void servir_synchrone(const Commande& commande, Appel appel, const Services& services) {
    FileSynchrone* file = services.file_synchrone.get();
    if (file == nullptr || (file->vide() && (appel.requete.lue() || appel.requete.pieces->complet()))) {
        servir_sur_fil(commande, appel, *services.etat, services.runtime);
        return;
    }
    auto partage = std::make_shared<Appel>(std::move(appel));
    auto echec = std::make_shared<std::optional<std::string>>();
    file->poster(
        [&commande, partage, echec] {
            try {
                *echec = lire_requete(commande, partage->requete);
            } catch (const std::bad_alloc&) {
                *echec = kMemoireInsuffisante;
            }
        },
        [&commande, partage, echec, etat = services.etat, runtime = services.runtime] {
            if (*echec) partage->repondeur(Reponse::echec(std::move(**echec)));
            else servir_sur_fil(commande, *partage, *etat, runtime);
        });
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
        servir_synchrone(*commande, std::move(appel), services);
        return;
    }
    auto tache = [commande, appel = std::move(appel), etat = services.etat, runtime = services.runtime]() mutable {
        servir(*commande, appel, *etat, runtime);
    };
    if (commande->mode == Mode::reseau) services.runtime->soumettre_bloquant(std::move(tache));
    else services.runtime->soumettre(std::move(tache));
}

}  // namespace velquin
