#pragma once
// What plugin operations share: their rows, and the desktop application and
// calling window reached from their context.

#include "lib/pont/commande.hpp"
#include "plateforme/bureau/bureau.hpp"

namespace velquin::bureau {

// Plugin rows sit only in the desktop's table, whose calls carry its application.
inline Bureau& bureau_de(const Contexte& ctx) { return static_cast<ApplicationBureau&>(ctx.application).bureau(); }

// The window that made the call.
inline Resultat<Fenetre*> fenetre_de(const Contexte& ctx) {
    Fenetre* f = bureau_de(ctx).fenetre_nommee(ctx.fenetre);
    if (f == nullptr) return erreur("Fenêtre inconnue : " + std::string(ctx.fenetre));
    return f;
}

}  // namespace velquin::bureau
