// The program loads the module on the first call that needs it, from the
// folder of its own file (/proc/self/exe), by that absolute path only: no
// library search path, no current folder. The module stays loaded.

#include <dlfcn.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "app/differe/module.hpp"
#include "lib/systeme/erreur_systeme.hpp"

namespace velquin::differe {

namespace {

Resultat<const Module*> charger() {
    std::error_code ec;
    const auto programme = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return erreur(std::string("Le dossier du programme est introuvable : ") + texte_erreur_systeme(ec.value()));
    // After an update the link reads "…/velquin (deleted)": the folder is the same.
    const auto chemin = programme.parent_path() / kFichierModule;
    void* poignee = ::dlopen(chemin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (poignee == nullptr) {
        const char* raison = ::dlerror();
        return erreur("Le module " + chemin.string() + " n'a pas pu être chargé : " +
                      (raison != nullptr ? raison : "raison inconnue"));
    }
    using Entree = const Module* (*)();
    auto entree = reinterpret_cast<Entree>(::dlsym(poignee, "velquin_module_differe"));
    const Module* m = entree != nullptr ? entree() : nullptr;
    if (m == nullptr || m->taille != sizeof(Module) || std::string_view(m->version) != VELQUIN_VERSION)
        return erreur("Le module " + chemin.string() + " ne correspond pas à cette version du programme (" +
                      VELQUIN_VERSION + ").");
    return m;
}

}  // namespace

Resultat<const Module*> module() {
    static const Resultat<const Module*> m = charger();
    return m;
}

}  // namespace velquin::differe
