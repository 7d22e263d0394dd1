/*
 * Starts child processes with posix_spawn. demarrer_enfant rejects NUL bytes, then builds file
 * actions for the three standard streams and the folder, and closes every other descriptor. It
 * spawns with a reset signal state. The parent keeps only the read ends of pipes. attendre_fin
 * reaps a child, and executer_capture drains both output pipes with poll before reaping.
 */
#include "lib/systeme/processus.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

CommandeEnfant& CommandeEnfant::variable(const std::string& nom, std::string valeur) {
    // A name already present keeps its place, so replacing a value does not reorder the
    // environment.
    for (auto& [n, v] : environnement)
        if (n == nom) {
            v = std::move(valeur);
            return *this;
        }
    environnement.emplace_back(nom, std::move(valeur));
    return *this;
}

std::vector<std::string> CommandeEnfant::argv() const {
    std::vector<std::string> v{programme};
    v.insert(v.end(), arguments.begin(), arguments.end());
    return v;
}

std::vector<std::string> CommandeEnfant::envp() const {
    std::vector<std::string> v;
    v.reserve(environnement.size());
    for (const auto& [n, val] : environnement) v.push_back(n + "=" + val);
    return v;
}

// The pointers point into the strings' buffers, so the vector must outlive them unchanged; a null
// pointer ends the list.
std::vector<char*> pointeurs(std::vector<std::string>& textes) {
    std::vector<char*> p;
    p.reserve(textes.size() + 1);
    for (auto& t : textes) p.push_back(t.data());
    p.push_back(nullptr);
    return p;
}

namespace {

class Actions {
public:
    Actions() { posix_spawn_file_actions_init(&a_); }
    ~Actions() { posix_spawn_file_actions_destroy(&a_); }
    posix_spawn_file_actions_t* get() { return &a_; }

private:
    posix_spawn_file_actions_t a_;
};

class Attributs {
public:
    Attributs() {
        posix_spawnattr_init(&a_);
        // The child starts with no blocked signal and default handlers, whatever
        // the program has set up for itself.
        sigset_t vide, tous;
        sigemptyset(&vide);
        sigfillset(&tous);
        posix_spawnattr_setsigmask(&a_, &vide);
        posix_spawnattr_setsigdefault(&a_, &tous);
        // Without these flags, the mask and defaults set above would not be applied.
        posix_spawnattr_setflags(&a_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }
    ~Attributs() { posix_spawnattr_destroy(&a_); }
    posix_spawnattr_t* get() { return &a_; }

private:
    posix_spawnattr_t a_;
};

// Prepares one standard stream; `lecture` receives the parent's end of a pipe.
int preparer_canal(Actions& actions, Canal flux, int cible, Descripteur& lecture, Descripteur& ecriture) {
    if (flux == Canal::nul)
        return posix_spawn_file_actions_addopen(actions.get(), cible, "/dev/null", cible == 0 ? O_RDONLY : O_WRONLY,
                                                0);
    if (flux == Canal::tube) {
        int p[2];
        // Both ends are close-on-exec, so in the child only the dup2 copy on cible survives exec.
        if (::pipe2(p, O_CLOEXEC) != 0) return errno;
        lecture = Descripteur(p[0]);
        ecriture = Descripteur(p[1]);
        // Returns an error number, or 0 on success, like the spawn calls.
        return posix_spawn_file_actions_adddup2(actions.get(), p[1], cible);
    }
    return 0;
}

// A NUL byte would cut the text short where the system reads it.
bool porte_nul(const CommandeEnfant& c) {
    auto nul = [](const std::string& t) { return t.find('\0') != std::string::npos; };
    if (nul(c.programme) || (c.dossier && nul(c.dossier->native()))) return true;
    for (const auto& a : c.arguments)
        if (nul(a)) return true;
    for (const auto& [n, v] : c.environnement)
        if (nul(n) || nul(v)) return true;
    return false;
}

}  // namespace

Resultat<EnfantDemarre> demarrer_enfant(const CommandeEnfant& commande) {
    // Checked first, so no pipe is made for a command that cannot be passed on.
    if (porte_nul(commande)) return erreur(texte_erreur_systeme(EINVAL));
    Actions actions;
    EnfantDemarre enfant;
    Descripteur ecriture_sortie, ecriture_erreurs;
    Descripteur inutile_lecture, inutile_ecriture;
    if (commande.entree == Canal::tube) return erreur(texte_erreur_systeme(EINVAL));
    int e = preparer_canal(actions, commande.entree, 0, inutile_lecture, inutile_ecriture);
    if (e == 0) e = preparer_canal(actions, commande.sortie, 1, enfant.sortie, ecriture_sortie);
    if (e == 0) e = preparer_canal(actions, commande.erreurs, 2, enfant.erreurs, ecriture_erreurs);
    if (e == 0 && commande.dossier)
        e = posix_spawn_file_actions_addchdir_np(actions.get(), commande.dossier->c_str());
    // Nothing of the program's beyond the three standard streams reaches the child.
    if (e == 0) e = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
    // The chain stops at the first nonzero e, and that number is reported.
    if (e != 0) return erreur(texte_erreur_systeme(e));

    Attributs attributs;
    auto argv = commande.argv();
    auto envp = commande.envp();
    auto pargv = pointeurs(argv);
    auto penvp = pointeurs(envp);
    pid_t pid = -1;
    // The program path is used as given, with no PATH search, since this is posix_spawn and not
    // posix_spawnp.
    e = ::posix_spawn(&pid, commande.programme.c_str(), actions.get(), attributs.get(), pargv.data(), penvp.data());
    if (e != 0) return erreur(texte_erreur_systeme(e));
    enfant.pid = pid;
    // Returning closes ecriture_sortie and ecriture_erreurs, so the parent keeps no write end, and
    // reads reach end of file once the child's copies close.
    return enfant;
}

Resultat<int> attendre_fin(pid_t pid) {
    int statut = 0;
    for (;;) {
        // Retries only on EINTR; any other failure, such as ECHILD for a pid already reaped, is
        // returned as text.
        if (::waitpid(pid, &statut, 0) == pid) return statut;
        if (errno != EINTR) return erreur(texte_erreur_systeme(errno));
    }
}

// A child killed by a signal, or one exiting with code 3, counts as a failure.
bool reussite(int statut) { return WIFEXITED(statut) && WEXITSTATUS(statut) == 0; }

Resultat<int> executer_enfant(const CommandeEnfant& commande) {
    auto enfant = demarrer_enfant(commande);
    if (!enfant) return enfant.erreur();
    return attendre_fin(enfant->pid);
}

Resultat<Capture> executer_capture(CommandeEnfant commande) {
    commande.entree = Canal::nul;
    commande.sortie = Canal::tube;
    commande.erreurs = Canal::tube;
    auto enfant = demarrer_enfant(commande);
    if (!enfant) return enfant.erreur();
    Capture capture;
    // Both pipes are drained together so that neither fills up and stalls the child.
    pollfd fds[2] = {{enfant->sortie.get(), POLLIN, 0}, {enfant->erreurs.get(), POLLIN, 0}};
    std::string* cibles[2] = {&capture.sortie, &capture.erreurs};
    char tampon[8192];
    int ouverts = 2;
    while (ouverts > 0) {
        // A timeout of -1 waits until a pipe has data or is closed.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // An fd set to -1 is skipped both by poll and by this loop.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, tampon, sizeof tampon);
            if (n < 0 && errno == EINTR) continue;
            // Zero bytes means the child closed that pipe; a read error also ends that pipe.
            if (n <= 0) {
                fds[i].fd = -1;
                --ouverts;
            } else {
                cibles[i]->append(tampon, static_cast<std::size_t>(n));
            }
        }
    }
    // Closed before waiting, so that after an early poll failure a child still writing gets an
    // error instead of blocking forever.
    enfant->sortie.fermer();
    enfant->erreurs.fermer();
    auto statut = attendre_fin(enfant->pid);
    if (!statut) return statut.erreur();
    // The raw wait status; reussite tells whether it ended with code 0.
    capture.statut = *statut;
    return capture;
}

}  // namespace velquin
