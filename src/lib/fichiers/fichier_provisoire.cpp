/*
 * Creates a file under a temporary name with openat. Then either remplacer renames it over the
 * final name, or abandonner unlinks it. dossier_ at -1 marks that nothing is left to do, so the
 * destructor's abandonner call then does nothing.
 */
#include "lib/fichiers/fichier_provisoire.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

Resultat<FichierProvisoire> FichierProvisoire::creer(int dossier, std::string nom, mode_t mode) {
    // O_EXCL with O_NOFOLLOW makes creation fail if the name already exists, even as a symbolic
    // link.
    Descripteur fichier(::openat(dossier, nom.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fichier.valide()) return erreur_errno();
    return FichierProvisoire(dossier, std::move(nom), std::move(fichier));
}

FichierProvisoire::FichierProvisoire(FichierProvisoire&& autre) noexcept
    : dossier_(std::exchange(autre.dossier_, -1)), nom_(std::move(autre.nom_)), fichier_(std::move(autre.fichier_)) {}

Resultat<Rien> FichierProvisoire::remplacer(const std::string& nom_final, bool synchroniser) {
    if (synchroniser && ::fsync(fichier_.get()) != 0) {
        auto e = erreur_errno();
        abandonner();
        return e;
    }
    // close runs before renameat, so a failed close leaves the final name untouched and the
    // temporary file is removed.
    if (::close(fichier_.liberer()) != 0 || ::renameat(dossier_, nom_.c_str(), dossier_, nom_final.c_str()) != 0) {
        auto e = erreur_errno();
        abandonner();
        return e;
    }
    // The temporary name no longer exists, so -1 keeps the destructor from unlinking anything.
    dossier_ = -1;
    return Rien{};
}

void FichierProvisoire::abandonner() {
    if (dossier_ < 0) return;
    fichier_.fermer();
    ::unlinkat(dossier_, nom_.c_str(), 0);
    dossier_ = -1;
}

}  // namespace velquin
