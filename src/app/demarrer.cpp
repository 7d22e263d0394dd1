#include "app/demarrer.hpp"

#include <malloc.h>
#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/table_commandes.hpp"
#include "lib/moteur/etat.hpp"
#include "plateforme/base/configuration.hpp"
#include "plateforme/bureau/constructeur.hpp"
#include "plateforme/bureau/greffons/greffons.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "lib/pont/runtime.hpp"
#include "lib/systeme/erreur_systeme.hpp"

namespace velquin {

namespace {

// Stack size of the thread that builds the configuration.
constexpr std::size_t PILE_CONTEXTE = 8 * 1024 * 1024;

[[noreturn]] void terminer(int statut) {
    std::fflush(nullptr);
    std::_Exit(statut);
}

[[noreturn]] void echouer(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    terminer(101);
}

struct ResultatConfiguration {
    std::optional<plateforme::Configuration> configuration;
};

void* construire_configuration(void* p) {
    auto* r = static_cast<ResultatConfiguration*>(p);
    try {
        r->configuration = plateforme::configuration_application();
    } catch (...) {
    }
    return nullptr;
}

// Built on a thread of its own with an 8 MiB stack; the caller waits.
plateforme::Configuration configuration_sur_fil() {
    pthread_attr_t attributs;
    pthread_attr_init(&attributs);
    int rc = pthread_attr_setstacksize(&attributs, PILE_CONTEXTE);
    ResultatConfiguration resultat;
    pthread_t fil;
    if (rc == 0) rc = pthread_create(&fil, &attributs, construire_configuration, &resultat);
    pthread_attr_destroy(&attributs);
    if (rc != 0) echouer("unable to create thread with 8MiB stack: " + texte_erreur_systeme(rc));
    if (pthread_join(fil, nullptr) != 0 || !resultat.configuration)
        echouer("failed to create the application configuration on its thread");
    return std::move(*resultat.configuration);
}

}  // namespace

void demarrer(int argc, char** argv) {
    // Every block of 1 MiB or more (call bodies, answers, decoded files) is
    // a mapping of its own, given back to the system when it is freed. The
    // allocator's default would raise that threshold to the size of the
    // last such block freed (up to 32 MiB) and then keep up to twice as much
    // in the heap for the rest of the run.
    (void)::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    std::vector<std::string> arguments(argv, argv + argc);
    bool automatisation = false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (arguments[i] == "--automation") automatisation = true;

    // The builder and every plugin, in the order their hooks run.
    bureau::Constructeur constructeur;
    for (auto& g : bureau::greffons()) constructeur.greffon(std::move(g));

    // The shared state, once.
    constructeur.gerer(std::make_shared<Etat>());

    // The command table; rows off the window's thread run on the runtime, which lives
    // as long as the process.
    static Runtime* runtime = new Runtime();
    constructeur.runtime(runtime).table(&table_commandes());

    // The configuration, built on its own thread.
    plateforme::Configuration configuration = configuration_sur_fil();

    // The application with its window.
    auto application = constructeur.construire(std::move(configuration), std::move(arguments), automatisation);
    if (!application) echouer("Velquin n'a pas pu démarrer: " + application.texte_erreur());

    // The event loop; nothing of ours runs after it.
    terminer((*application)->boucle_evenements());
}

}  // namespace velquin
