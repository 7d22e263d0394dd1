/*
 * Drives the engine's interactive sign-in inside a pseudo-terminal. claude_connexion starts "auth
 * login" on the secondary end and stores a duplicate of the primary end in etat.saisie_connexion,
 * which claude_code types into. It then hands the primary end to a reader thread. That thread
 * reports the address and the code prompt as events, waits for the process, and reports the
 * outcome.
 */
#include "lib/moteur/terminal_connexion.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "lib/fichiers/chemins.hpp"
#include "lib/moteur/environnement.hpp"
#include "lib/systeme/fils.hpp"
#include "lib/systeme/processus.hpp"
#include "lib/systeme/terminal.hpp"
#include "lib/moteur/texte_terminal.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

Resultat<Rien> claude_connexion(Application& app, Etat& etat) {
    auto moteur = trouver_claude();
    if (!moteur) return erreur("Claude n'est pas installé sur cet ordinateur.");
    auto terminal = ouvrir_terminal(kLignesTerminal, kColonnesTerminal);
    if (!terminal) return terminal.erreur();

    CommandeEnfant commande = commande_outil(moteur->native());
    commande.arg("auth").arg("login");
    commande.variable("TERM", "xterm-256color");
    if (auto home = dossier_personnel()) commande.dossier = *home;
    auto pid = demarrer_sur_terminal(commande, terminal->secondaire.get());
    if (!pid) return erreur("Impossible de lancer le moteur de création : " + pid.texte_erreur());
    // The parent closes its copy of the secondary end so that reads on the primary end stop once
    // the child's side is gone.
    terminal->secondaire.fermer();

    // The read end moves into the thread, so typing the code needs its own descriptor.
    auto ecriture = terminal->primaire.dupliquer();
    if (!ecriture) {
        // The login cannot be followed: end it rather than leave it running.
        ::kill(*pid, SIGKILL);
        (void)attendre_fin(*pid);
        return ecriture.erreur();
    }
    {
        std::lock_guard l(etat.saisie_connexion->verrou);
        etat.saisie_connexion->valeur = SaisieTerminal{std::move(*ecriture)};
    }
    // The descriptor sits behind a shared_ptr so the lambda copies only a pointer; the thread
    // moves the descriptor out once.
    auto lecture = std::make_shared<Descripteur>(std::move(terminal->primaire));
    pid_t p = *pid;
    auto fil = lancer_fil([&app, lecture, p] { suivre_connexion_claude(app, std::move(*lecture), p); });
    if (!fil) {
        ::kill(p, SIGKILL);
        (void)attendre_fin(p);
        return fil.erreur();
    }
    return Rien{};
}

void suivre_connexion_claude(Application& app, Descripteur lecture, pid_t pid) {
    std::string accumule;
    bool adresse_envoyee = false, code_envoye = false;
    char tampon[4096];
    for (;;) {
        ssize_t n = ::read(lecture.get(), tampon, sizeof tampon);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Once both events have been sent, the output is still read until it closes, but it is no
        // longer kept.
        if (adresse_envoyee && code_envoye) continue;
        accumule += utf8_remplacer(std::string_view(tampon, static_cast<std::size_t>(n)));
        // The whole accumulated text is cleaned on each read, so an address or prompt split across
        // two reads is still found.
        std::string nettoye = nettoyer_terminal(accumule);
        if (!adresse_envoyee) {
            if (auto adresse = adresse_connexion(nettoye)) {
                emettre_sans_echec(app, "claude-login-url", JsonOrdonne(*adresse));
                adresse_envoyee = true;
            }
        }
        if (!code_envoye && demande_code(nettoye)) {
            emettre_sans_echec(app, "claude-login-code", JsonOrdonne(nullptr));
            code_envoye = true;
        }
    }
    auto statut = attendre_fin(pid);
    bool reussi = statut && reussite(*statut);
    lecture.fermer();
    emettre_sans_echec(app, "claude-login-fin", JsonOrdonne(reussi));
}

Resultat<Rien> claude_code(Etat& etat, const std::string& code) {
    std::lock_guard l(etat.saisie_connexion->verrou);
    auto& saisie = etat.saisie_connexion->valeur;
    if (!saisie) return erreur("Relance la connexion : elle a expiré.");
    int fd = saisie->ecriture.get();
    if (auto r = ecrire_entierement(fd, rogner(code)); !r) return r;
    // The code and the carriage return are written separately, DELAI_CODE apart. The lock is held
    // throughout, so two codes cannot interleave.
    std::this_thread::sleep_for(DELAI_CODE);
    return ecrire_entierement(fd, "\r");
}

}  // namespace velquin
