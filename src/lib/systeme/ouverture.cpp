/*
 * Opens with O_NONBLOCK and without O_TRUNC, then checks the kind on the open descriptor with
 * fstat. Only after that does it clear O_NONBLOCK and truncate, and it truncates a regular file
 * only.
 */
#include "lib/systeme/ouverture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

Resultat<Descripteur> ouvrir_fichier_ordinaire(int dossier, const char* chemin, int drapeaux, mode_t mode,
                                               Attendu attendu, int* numero) {
    const bool tronquer = (drapeaux & O_TRUNC) != 0;
    int ouvert;
    do {
        // O_NOCTTY keeps a terminal from becoming the controlling terminal; O_CLOEXEC keeps the
        // descriptor out of child processes.
        ouvert = ::openat(dossier, chemin, (drapeaux & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (ouvert < 0 && errno == EINTR);
    if (ouvert < 0) {
        int e = errno;
        // Saved at once, before anything else can change errno.
        if (numero != nullptr) *numero = e;
        // What a FIFO without a reader, or a socket, answers a non-blocking open for writing.
        if (e == ENXIO) return erreur(kPasFichierOrdinaire, NatureErreur::pas_fichier_ordinaire);
        return erreur(texte_erreur_systeme(e));
    }
    // Owned from here on, so every later failure closes it.
    Descripteur fd(ouvert);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return erreur_errno();
    if (S_ISDIR(st.st_mode)) {
        if (attendu != Attendu::fichier_ou_dossier) return erreur(texte_erreur_systeme(EISDIR));
    } else if (!S_ISREG(st.st_mode)) {
        return erreur(kPasFichierOrdinaire, NatureErreur::pas_fichier_ordinaire);
    }
    int etat = ::fcntl(fd.get(), F_GETFL);
    if (etat < 0 || ::fcntl(fd.get(), F_SETFL, etat & ~O_NONBLOCK) != 0) return erreur_errno();
    // The S_ISREG check matters because a folder that Attendu allows also reaches this line.
    if (tronquer && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0) return erreur_errno();
    return fd;
}

}  // namespace velquin
