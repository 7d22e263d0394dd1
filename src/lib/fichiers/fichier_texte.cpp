/*
 * Whole-file helpers over POSIX calls. Each first refuses a path holding a NUL byte, then opens
 * with O_CLOEXEC and reports failures as Resultat errors with the system's text. creer_dossiers
 * recurses up the missing parents.
 */
#include "lib/fichiers/fichier_texte.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/fichiers/fichiers.hpp"
#include "lib/systeme/descripteur.hpp"
#include "lib/systeme/erreur_systeme.hpp"
#include "lib/texte/utf8.hpp"

namespace velquin {

bool chemin_avec_nul(const std::filesystem::path& chemin) {
    // c_str() would stop at an embedded NUL and name a shorter path, so this check must come
    // before every open.
    return chemin.native().find('\0') != std::string::npos;
}

Resultat<std::string> lire_texte_utf8(const std::filesystem::path& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    Descripteur fd(::open(chemin.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return erreur_errno();
    auto texte = lire_entierement(fd.get());
    if (!texte) return texte;
    // Validity is checked after the full read, so an invalid file is still read in whole first.
    if (!utf8_valide(*texte)) return erreur(kPasUtf8);
    return texte;
}

Resultat<Rien> ecrire_octets(const std::filesystem::path& chemin, std::string_view octets) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    // Mode 0666 is narrowed by the process umask; an existing file keeps its mode when truncated.
    Descripteur fd(::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) return erreur_errno();
    return ecrire_entierement(fd.get(), octets);
}

Resultat<Rien> copier_fichier(const std::filesystem::path& source, const std::filesystem::path& cible) {
    if (chemin_avec_nul(source) || chemin_avec_nul(cible)) return erreur(kCheminAvecNul);
    Descripteur entree(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (entree.get() < 0) return erreur_errno();
    struct stat st {};
    if (::fstat(entree.get(), &st) != 0) return erreur_errno();
    if (!S_ISREG(st.st_mode)) return erreur("La source n'est pas un fichier ordinaire.");
    // O_TRUNC on an existing cible keeps its old mode, so the later fchmod applies the source's
    // bits; its result is ignored.
    Descripteur sortie(::open(cible.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777));
    if (sortie.get() < 0) return erreur_errno();
    // A 128 KiB stack buffer is used. read retries on EINTR; any other error stops with cible
    // partly written.
    char tampon[131072];
    for (;;) {
        ssize_t lu = ::read(entree.get(), tampon, sizeof tampon);
        if (lu < 0) {
            if (errno == EINTR) continue;
            return erreur_errno();
        }
        if (lu == 0) break;
        auto ecrit = ecrire_entierement(sortie.get(), std::string_view(tampon, static_cast<std::size_t>(lu)));
        if (!ecrit) return ecrit;
    }
    ::fchmod(sortie.get(), st.st_mode & 0777);
    return Rien{};
}

Resultat<Rien> creer_dossiers(const std::filesystem::path& chemin) {
    if (chemin_avec_nul(chemin)) return erreur(kCheminAvecNul);
    if (::mkdir(chemin.c_str(), 0777) == 0) return Rien{};
    int e = errno;
    struct stat s {};
    if (e == EEXIST && ::stat(chemin.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) return Rien{};
    // ENOENT means a parent is missing, so the parents are created first and mkdir is retried
    // once. For a/b/c with only a present, b is made, then c. parent_path() != chemin stops the
    // recursion at a root. EEXIST on a folder counts as success, which covers a concurrent
    // creation.
    if (e == ENOENT && chemin.has_parent_path() && chemin.parent_path() != chemin) {
        if (auto parent = creer_dossiers(chemin.parent_path()); !parent) return parent;
        if (::mkdir(chemin.c_str(), 0777) == 0) return Rien{};
        e = errno;
        if (e == EEXIST && ::stat(chemin.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) return Rien{};
    }
    // A non-folder in the way returns EEXIST's system text.
    return erreur(texte_erreur_systeme(e));
}

}  // namespace velquin
