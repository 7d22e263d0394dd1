/*
 * Closes and duplicates the owned descriptor, and loops until a whole descriptor is written or
 * read, turning errno into the system's error text.
 */
#include "lib/systeme/descripteur.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

void Descripteur::fermer() {
    // Reset to -1 so that a second call, or the destructor after it, closes nothing.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Resultat<Descripteur> Descripteur::dupliquer() const {
    // F_DUPFD_CLOEXEC sets close-on-exec in the same call that takes the lowest free number.
    int copie = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (copie < 0) return erreur(texte_erreur_systeme(errno));
    return Descripteur(copie);
}

Resultat<Rien> ecrire_entierement(int fd, std::string_view octets) {
    while (!octets.empty()) {
        ssize_t n = ::write(fd, octets.data(), octets.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return erreur(texte_erreur_systeme(errno));
        }
        // A write of zero bytes would loop forever, so it is answered as EIO.
        if (n == 0) return erreur(texte_erreur_systeme(EIO));
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return Rien{};
}

Resultat<std::string> lire_entierement(int fd) {
    std::string octets;
    char tampon[65536];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR) continue;
            return erreur(texte_erreur_systeme(errno));
        }
        // End of file: everything read so far is returned, which is empty for an empty file.
        if (n == 0) return octets;
        octets.append(tampon, static_cast<std::size_t>(n));
    }
}

}  // namespace velquin
