/*
 * Starts, tracks and stops runs of the creation engine for a brand. lancer_creation starts the
 * engine in the brand folder with its output and errors on pipes. It records the pid under a fresh
 * run id in the shared map and hands each pipe to its own thread. Those threads forward each line
 * as an event tagged with the run id. When output ends, the output reader removes the run, waits
 * for the process and sends a final event carrying the exit code. arreter kills only a run still
 * in the map.
 */
#include "lib/moteur/lancements.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>

#include "lib/fichiers/fichier_texte.hpp"
#include "lib/marques/dossier_marque.hpp"
#include "lib/moteur/environnement.hpp"
#include "lib/systeme/fils.hpp"
#include "lib/systeme/lignes.hpp"
#include "lib/systeme/processus.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/systeme/uuid.hpp"
#include "lib/texte/chaine_json.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

// Appended to the engine's system prompt on every run. It maps the paths named in post styles onto
// the brand folder's subfolders.
const std::string_view systeme_moteur =
    R"(Tu travailles DANS Velquin (by Pelmora), le logiciel de gestion de Corvane (posts réseaux). Le dossier courant est celui de la marque. Équivalences avec les chemins écrits dans les skills : /home/claude/posts → ./posts ; /mnt/user-data/uploads → ./uploads (les images envoyées par la personne) ; /mnt/user-data/outputs → ./sorties (la livraison finale : un dossier par post) ; SKILL_DIR → ./.claude/skills/<nom du skill>. La personne voit en direct les images que tu crées dans ./posts et ./sorties : livre toujours le résultat final dans ./sorties/<date · titre>/. Elle te parle en français, sans jargon : réponds court et clair. Si tu as besoin d'une réponse de sa part, pose UNE question et arrête-toi : elle te répondra dans un nouveau message. Ne touche à rien en dehors du dossier de la marque.)";

namespace {

void lire_flux(Application& app, const std::string& run, const Descripteur& fd, std::string_view evenement) {
    LecteurLignes lecteur(fd.get());
    std::string_view ligne;
    while (lecteur.lire(ligne) == LecteurLignes::Lu::ligne) {
        // The first line that is not valid UTF-8 ends the forwarding, and the rest of the stream
        // is not read.
        if (!utf8_valide(ligne)) return;
        retirer_fin_de_ligne(ligne);
        emettre_ligne(app, evenement, run, ligne);
    }
}

}  // namespace

std::vector<std::string> arguments_moteur(const std::string& message, const std::optional<std::string>& session) {
    std::vector<std::string> a = {"-p",
                                  message,
                                  "--output-format",
                                  "stream-json",
                                  "--verbose",
                                  "--append-system-prompt",
                                  std::string(systeme_moteur),
                                  "--permission-mode",
                                  "acceptEdits",
                                  "--allowedTools",
                                  "Bash",
                                  "Read",
                                  "Write",
                                  "Edit",
                                  "Glob",
                                  "Grep",
                                  "WebSearch",
                                  "WebFetch",
                                  "Skill",
                                  "TodoWrite"};
    // An empty session id is treated as none, so a new conversation starts instead of resuming
    // one.
    if (session && !session->empty()) {
        a.push_back("--resume");
        a.push_back(*session);
    }
    return a;
}

Resultat<std::string> lancer_creation(Application& app, Etat& etat, const std::string& marque, const std::string& message,
                             const std::optional<std::string>& session) {
    auto moteur = trouver_claude();
    if (!moteur) return erreur("Claude n'est pas installé.");
    auto dossier = dossier_marque(marque);
    if (!dossier) return dossier.erreur();
    // A NUL byte cannot reach the system: answered as the system would.
    if (chemin_avec_nul(*dossier)) return erreur(texte_erreur_systeme(EINVAL));
    for (const char* sous : {"posts", "uploads", "sorties"})
        if (auto r = creer_dossiers(*dossier / sous); !r) return r.erreur();

    // The brand folder becomes the working folder so the relative paths in the prompt resolve
    // there.
    CommandeEnfant commande = commande_outil(moteur->native());
    commande.dossier = *dossier;
    commande.variable("PLM_SORTIES", (*dossier / "sorties").native());
    commande.arguments = arguments_moteur(message, session);
    commande.entree = Canal::nul;
    commande.sortie = Canal::tube;
    commande.erreurs = Canal::tube;
    auto enfant = demarrer_enfant(commande);
    if (!enfant) return erreur("Impossible de lancer le moteur de création : " + enfant.texte_erreur());

    // The run is recorded only after the process has started, so the map never holds an id without
    // a pid.
    std::string run = uuid_v4();
    pid_t pid = enfant->pid;
    auto lancements = etat.lancements;
    {
        std::lock_guard l(lancements->verrou);
        lancements->valeur[run] = ProcessusEnfant{pid};
    }

    // Without its error reader the engine simply writes into a closed pipe.
    (void)lancer_fil([&app, run, fd = std::make_shared<Descripteur>(std::move(enfant->erreurs))] {
        lire_erreurs_claude(app, run, std::move(*fd));
    });
    auto sortie = std::make_shared<Descripteur>(std::move(enfant->sortie));
    // The output reader receives the shared map so it can remove the run and reap the process once
    // output ends.
    auto fil = lancer_fil([&app, run, sortie, lancements] { lire_sortie_claude(app, run, std::move(*sortie), lancements); });
    if (!fil) {
        // Nobody would end this run: stop it here rather than leave it behind.
        {
            std::lock_guard l(lancements->verrou);
            lancements->valeur.erase(run);
        }
        ::kill(pid, SIGKILL);
        // Closing our end releases the pipe, and the wait reaps the killed child so it does not
        // stay behind as a zombie.
        sortie->fermer();
        (void)attendre_fin(pid);
        return erreur("Impossible de lancer le moteur de création : " + fil.texte_erreur());
    }
    return run;
}

Rien arreter(Etat& etat, const std::string& run) {
    std::lock_guard l(etat.lancements->verrou);
    auto it = etat.lancements->valeur.find(run);
    // The kill happens under the lock, and the output reader erases the entry under the same lock
    // before it waits. A pid found here is therefore not yet reaped. An unknown run is simply
    // ignored.
    if (it != etat.lancements->valeur.end()) ::kill(it->second.pid, SIGKILL);
    return Rien{};
}

void lire_erreurs_claude(Application& app, const std::string& run, Descripteur erreurs) {
    lire_flux(app, run, erreurs, "claude-err");
}

void lire_sortie_claude(Application& app, const std::string& run, Descripteur sortie,
                        std::shared_ptr<Lancements> lancements) {
    lire_flux(app, run, sortie, "claude-evt");
    sortie.fermer();

    std::optional<ProcessusEnfant> enfant;
    {
        std::lock_guard l(lancements->verrou);
        // Taking and erasing the entry in one locked step means arreter can no longer reach this
        // pid once the wait below begins.
        if (auto it = lancements->valeur.find(run); it != lancements->valeur.end()) {
            enfant = it->second;
            lancements->valeur.erase(it);
        }
    }
    std::string fin;
    if (enfant) {
        auto statut = attendre_fin(enfant->pid);
        // A run killed by a signal, or whose wait failed, ends with an empty code. A SIGKILL from
        // arreter gives "", while an exit status of 0 gives "0".
        if (statut && WIFEXITED(*statut)) fin = std::to_string(WEXITSTATUS(*statut));
    }
    // Sent even when the run was not found, so the listener always gets a final event.
    emettre_ligne(app, "claude-fin", run, fin);
}

void emettre_ligne(Application& app, std::string_view evenement, const std::string& run, std::string_view ligne) {
    std::string charge;
    // Reserves room for the JSON wrapper plus a quarter extra for escapes in the line, which
    // spares most reallocations.
    charge.reserve(run.size() + ligne.size() + ligne.size() / 4 + 160);
    charge += "{\"run\":";
    ajouter_chaine_json(charge, run);
    charge += ",\"ligne\":";
    ajouter_chaine_json(charge, ligne);
    charge += '}';
    emettre_json_sans_echec(app, evenement, std::move(charge));
}

}  // namespace velquin
