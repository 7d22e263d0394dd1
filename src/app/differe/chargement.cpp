// The program loads the module on the first call that needs it, from the
// bytes built into its own file (module_embarque.S): they are copied into an
// anonymous in-memory file, sealed, and loaded from there. No file beside
// the program is read. The module stays loaded.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/differe/module.hpp"
#include "lib/base/pages_enormes.hpp"
#include "lib/systeme/erreur_systeme.hpp"

extern "C" const unsigned char velquin_module_debut[];
extern "C" const unsigned char velquin_module_fin[];

namespace velquin::differe {

namespace {

Erreur echec(const std::string& raison) {
    return erreur(std::string("Le module ") + kFichierModule + " n'a pas pu être chargé : " + raison);
}

Erreur echec_systeme(const char* appel) {
    return echec(std::string(appel) + " : " + texte_erreur_systeme(errno));
}

// The embedded bytes are needed once: their pages leave the program's
// resident memory again (they are read back from its file if ever touched).
void liberer_octets() {
    conseiller_pages(velquin_module_debut, static_cast<std::size_t>(velquin_module_fin - velquin_module_debut),
                     MADV_DONTNEED);
}

// The in-memory file holding the module, sealed: nothing can change it
// once written. Answers its descriptor.
Resultat<int> fichier_en_memoire() {
    const int fd = ::memfd_create(kFichierModule, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return echec_systeme("memfd_create");
    const unsigned char* p = velquin_module_debut;
    while (p < velquin_module_fin) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(velquin_module_fin - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto e = n < 0 ? echec_systeme("write") : echec("écriture incomplète");
            ::close(fd);
            return e;
        }
        p += n;
    }
    liberer_octets();
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        auto e = echec_systeme("F_ADD_SEALS");
        ::close(fd);
        return e;
    }
    return fd;
}

Resultat<const Module*> charger() {
    auto fd = fichier_en_memoire();
    if (!fd) return fd.erreur();
    const std::string chemin = "/proc/self/fd/" + std::to_string(*fd);
    void* poignee = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The loader keeps its own mappings of the file: the descriptor can go.
    ::close(*fd);
    if (poignee == nullptr) {
        const char* raison = ::dlerror();
        return echec(raison != nullptr ? raison : "raison inconnue");
    }
    using Entree = const Module* (*)();
    auto entree = reinterpret_cast<Entree>(::dlsym(poignee, "velquin_module_differe"));
    if (entree == nullptr) return echec("point d'entrée velquin_module_differe absent");
    const Module* m = entree();
    // Only a broken build gets here.
    if (m == nullptr || m->taille != sizeof(Module) || std::string_view(m->version) != VELQUIN_VERSION)
        return erreur(std::string("Le module ") + kFichierModule + " ne correspond pas à cette version du programme (" +
                      VELQUIN_VERSION + ").");
    return m;
}

}  // namespace

Resultat<const Module*> module() {
    static const Resultat<const Module*> m = charger();
    return m;
}

}  // namespace velquin::differe
