// The command table: every command the interface can call, how it runs and
// which arguments it pulls, in order. Owners receive plain values.

#include "fichiers/fichiers.hpp"
#include "pont/gestionnaire.hpp"

namespace velquin {

namespace {

using M = Mode;

const std::vector<Commande>& construire() {
    static const std::vector<Commande> table = {
        // ---- Shell: files, time, log ----
        {"maintenant", M::sync, operation([] { return Resultat<std::uint64_t>(maintenant()); })},
        {"journal_erreur", M::sync,
         operation([](const std::string& t) { return Resultat<Rien>(journal_erreur(t)); }, texte("texte"))},
        {"lire_fichier", M::sync, operation(&lire_fichier, texte("chemin"))},
        {"ecrire_fichier", M::sync, operation(&ecrire_fichier, texte("chemin"), texte("base64"))},

        // ---- Brand workspace: brands, post styles, intake, deliveries ----

        // ---- Creation engine: runs, login, status, install, image tools ----

        // ---- Mail ----

        // ---- Local backups ----
    };
    return table;
}

}  // namespace

std::span<const Commande> table_commandes() { return construire(); }

}  // namespace velquin
