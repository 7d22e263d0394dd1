// "process": relaunching the program (ending it is not granted).

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "plateforme/base/tenu.hpp"
#include "plateforme/bureau/greffons/greffon.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"

namespace velquin::bureau {

namespace {

// Starts the program file anew (it may have just been replaced), then ends.
Resultat<Rien> relancer(const Contexte& ctx) {
    const Bureau& b = bureau_de(ctx);
    std::vector<std::string> args = b.arguments();
    if (args.empty()) args.push_back(b.programme().string());
    args[0] = b.programme().string();
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    plateforme::ErreurG err;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, err.adresse()))
        return erreur("Relance impossible : " + std::string(err->message));
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

Greffon greffon_processus() {
    Greffon g;
    g.operations = {
        {.nom = "plugin:process|restart", .mode = Mode::fenetre,
         .operation = operation(&relancer),
         .permissions = {"process:allow-restart"}},
    };
    return g;
}

}  // namespace velquin::bureau
