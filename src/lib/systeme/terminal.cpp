/*
 * Opens a pseudo-terminal pair and starts a child process with the secondary side as its
 * controlling terminal and standard streams. ouvrir_terminal returns both descriptors,
 * close-on-exec, with the window size set on the primary side. demarrer_sur_terminal forks; the
 * child clears its signal mask and handlers, starts a new session, takes the terminal, duplicates
 * it onto descriptors 0 to 2, then calls execve. A close-on-exec pipe carries a failing child's
 * errno back to the parent.
 */
#include "lib/systeme/terminal.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

Resultat<PseudoTerminal> ouvrir_terminal(unsigned short lignes, unsigned short colonnes) {
    PseudoTerminal t;
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and grantpt
    // and unlockpt must succeed before the secondary side can be opened.
    t.primaire = Descripteur(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!t.primaire.valide()) return erreur(texte_erreur_systeme(errno));
    if (::grantpt(t.primaire.get()) != 0 || ::unlockpt(t.primaire.get()) != 0)
        return erreur(texte_erreur_systeme(errno));
    char nom[128];
    // ptsname_r returns its error number instead of setting errno, so e is reported.
    if (int e = ::ptsname_r(t.primaire.get(), nom, sizeof nom); e != 0) return erreur(texte_erreur_systeme(e));
    t.secondaire = Descripteur(::open(nom, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!t.secondaire.valide()) return erreur(texte_erreur_systeme(errno));
    winsize taille{};
    taille.ws_row = lignes;
    taille.ws_col = colonnes;
    if (::ioctl(t.primaire.get(), TIOCSWINSZ, &taille) != 0) return erreur(texte_erreur_systeme(errno));
    return t;
}

Resultat<pid_t> demarrer_sur_terminal(const CommandeEnfant& commande, int secondaire) {
    // Everything the child needs is made before fork: after it, only
    // async-signal-safe calls.
    auto argv = commande.argv();
    auto envp = commande.envp();
    auto pargv = pointeurs(argv);
    auto penvp = pointeurs(envp);
    std::string dossier = commande.dossier ? commande.dossier->native() : std::string();
    const char* programme = commande.programme.c_str();

    int rapport[2];
    // A successful execve closes the child's write end, so the parent reads end-of-file; a child
    // that fails writes its errno into the pipe first.
    if (::pipe2(rapport, O_CLOEXEC) != 0) return erreur(texte_erreur_systeme(errno));
    Descripteur lecture(rapport[0]), ecriture(rapport[1]);

    pid_t pid = ::fork();
    if (pid < 0) return erreur(texte_erreur_systeme(errno));
    if (pid == 0) {
        auto echouer = [&](int e) {
            (void)!::write(rapport[1], &e, sizeof e);
            ::_exit(127);
        };
        sigset_t vide;
        sigemptyset(&vide);
        ::sigprocmask(SIG_SETMASK, &vide, nullptr);
        for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
        if (::setsid() < 0) echouer(errno);
        // TIOCSCTTY needs a session leader without a controlling terminal, which setsid has just
        // made the child.
        if (::ioctl(secondaire, TIOCSCTTY, 0) != 0) echouer(errno);
        for (int cible = 0; cible < 3; ++cible)
            if (::dup2(secondaire, cible) < 0) echouer(errno);
        // Nothing else of the program's reaches the login (the report pipe goes at exec).
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (!dossier.empty() && ::chdir(dossier.c_str()) != 0) echouer(errno);
        ::execve(programme, pargv.data(), penvp.data());
        echouer(errno);
    }
    // If the parent kept its own write end open, the read below would never reach end-of-file.
    ecriture.fermer();
    int e = 0;
    ssize_t n;
    do n = ::read(lecture.get(), &e, sizeof e);
    while (n < 0 && errno == EINTR);
    // A full errno means the child exited with 127 before running the program, so it is waited for
    // through attendre_fin before the error is returned.
    if (n == static_cast<ssize_t>(sizeof e)) {
        (void)attendre_fin(pid);
        return erreur(texte_erreur_systeme(e));
    }
    return pid;
}

}  // namespace velquin
