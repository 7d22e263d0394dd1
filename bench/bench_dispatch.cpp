// In-process dispatch cost, the baseline of bench_fenetre.py: latency of
// `maintenant` over 1000 calls, and a 10 MiB raw body into a raw-body
// command (a backup entry when backups are in the table). Prints JSON.
//   build/bench/bench_dispatch

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <vector>

#include "app/table_commandes.hpp"
#include "lib/moteur/etat.hpp"
#include "sans_fenetre.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/gestionnaire.hpp"

using namespace velquin;
using velquin::bench::SansFenetre;
using Horloge = std::chrono::steady_clock;

namespace {

// Makes the asynchronous dispatch synchronous. The reply callback fulfils a promise, and the
// caller blocks on its future until that callback runs. The promise is held by a shared_ptr, so
// the copied callback keeps it alive whichever thread invokes it. If the callback never runs,
// get() waits forever.
Reponse appeler(const Services& s, const std::shared_ptr<Application>& app, std::string nom, Requete requete) {
    auto promesse = std::make_shared<std::promise<Reponse>>();
    auto futur = promesse->get_future();
    traiter_appel(Appel{std::move(nom), std::move(requete), app,
                        [promesse](Reponse r) { promesse->set_value(std::move(r)); }},
                  s);
    return futur.get();
}

// Elapsed time from a to b in milliseconds, as a double, so sub-millisecond calls keep their
// fractions.
double ms(Horloge::time_point a, Horloge::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main() {
    // The folder is named after the process id so simultaneous runs stay apart. HOME points at it,
    // so whatever the commands write under the home folder lands there and is removed at the end.
    auto dossier = std::filesystem::temp_directory_path() / ("velquin-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dossier);
    ::setenv("HOME", dossier.c_str(), 1);
    auto etat = std::make_shared<Etat>();
    Runtime runtime;
    Services s{etat, &runtime, &table_commandes()};
    auto app = std::make_shared<SansFenetre>();

    std::vector<double> durees;
    // Each sample covers one full round trip, from dispatch to the reply reaching the promise.
    for (int i = 0; i < 1000; ++i) {
        auto t = Horloge::now();
        appeler(s, app, "maintenant", Requete(Json::object()));
        durees.push_back(ms(t, Horloge::now()));
    }
    // Sorting lets indices pick percentiles: with 1000 samples, the median is entry 500 and p99 is
    // entry 990.
    std::sort(durees.begin(), durees.end());

    // 10 << 20 is 10,485,760 bytes, all set to 0x5a.
    Octets dix(10 << 20, 0x5a);
    bool sauvegarde = table_commandes().trouver("sauvegarde_ajouter") != nullptr;
    std::vector<double> brut;
    for (int i = 0; i < 5; ++i) {
        Entetes entetes;
        std::string id;
        if (sauvegarde) {
            // A fresh backup is opened every round. Its reply body is a JSON string holding the id
            // that the add and the cancel both name.
            auto o = appeler(s, app, "sauvegarde_ouvrir",
                             Requete(Json{{"slug", "bench"}, {"nom", "b.zip"}, {"chemin", (dossier / "b.zip").string()}}));
            id = Json::parse(o.corps).get<std::string>();
            entetes = {{"id", id}, {"nom", "donnees.bin"}, {"compresser", "false"}};
        }
        // The body is copied before the clock starts: the page's bytes reach
        // the bridge already in their own buffer (a backup entry's in 1 MiB
        // pieces, as the window hands them over).
        std::shared_ptr<CorpsEnPieces> pieces;
        if (sauvegarde) {
            pieces = std::make_shared<CorpsEnPieces>(10);
            // The body is exactly 10 MiB, so k + 1 MiB never runs past the end and this yields 10
            // full pieces.
            for (std::size_t k = 0; k < dix.size(); k += 1 << 20)
                (void)pieces->ajouter(Octets(dix.begin() + k, dix.begin() + k + (1 << 20)));
            pieces->finir();
        }
        Requete requete = sauvegarde ? Requete(true, entetes, pieces) : Requete(Charge(dix), entetes);
        auto t = Horloge::now();
        appeler(s, app, sauvegarde ? "sauvegarde_ajouter" : "ecrire_fichier", std::move(requete));
        brut.push_back(ms(t, Horloge::now()));
        // The cancel runs after the clock stops, so only the add is timed.
        if (sauvegarde) appeler(s, app, "sauvegarde_annuler", Requete(Json{{"id", id}}));
    }
    // With 5 samples, index 2 is the median.
    std::sort(brut.begin(), brut.end());
    std::printf("{\"maintenant_mediane_ms\":%.4f,\"maintenant_p99_ms\":%.4f,\"brut_commande\":\"%s\","
                "\"brut_10mio_mediane_ms\":%.2f}\n",
                durees[durees.size() / 2], durees[durees.size() * 99 / 100],
                sauvegarde ? "sauvegarde_ajouter" : "ecrire_fichier", brut[brut.size() / 2]);
    // The error_code overload keeps a failed cleanup from throwing; the exit status stays 0.
    std::error_code ec;
    std::filesystem::remove_all(dossier, ec);
    return 0;
}
