// "process": relaunching the program (ending it is not granted).

#include <glib.h>

#include <cstdio>
#include <cstdlib>

#include "plateforme/bureau/constructeur.hpp"
#include "plateforme/bureau/greffons/reponses.hpp"

namespace velquin::bureau {

Greffon greffon_processus() {
    Greffon g;
    g.operations["plugin:process|restart"] = [](AppelGreffon& a) {
        // Starts the program file anew (it may have just been replaced), then ends.
        std::vector<std::string> args = a.bureau.arguments();
        if (args.empty()) args.push_back(a.bureau.programme().string());
        args[0] = a.bureau.programme().string();
        std::vector<char*> argv;
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        GError* err = nullptr;
        if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &err)) {
            std::string t = err->message;
            g_error_free(err);
            return repondre_erreur(a, "Relance impossible : " + t);
        }
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return g;
}

}  // namespace velquin::bureau
