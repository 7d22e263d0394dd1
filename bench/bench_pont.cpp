// Dispatch cost of a sync command, and lire_fichier through the command
// handler (read, base64, answer text) for files of 1, 5 and 15 MiB beside
// coreutils' base64 on the same files (started without a shell): in turns
// after a warm-up, the median with min and max, so that growth with the
// size shows.
//   build/bench/bench_pont [MiB...]   (default 1 5 15)

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/table_commandes.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/moteur/etat.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "executer.hpp"
#include "sans_fenetre.hpp"

using namespace velquin;
using velquin::bench::SansFenetre;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes(Horloge::time_point debut) {
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

long fautes_mineures() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> tailles;
    for (int i = 1; i < argc; ++i) tailles.push_back(std::strtoul(argv[i], nullptr, 10));
    if (tailles.empty()) tailles = {1, 5, 15};

    auto etat = std::make_shared<Etat>();
    Runtime runtime;
    Services services{etat, &runtime, &table_commandes()};
    auto app = std::make_shared<SansFenetre>();

    const int n = 1'000'000;
    std::size_t octets = 0;
    auto debut = Horloge::now();
    for (int i = 0; i < n; ++i) {
        Appel appel{"maintenant", Requete{Json::object(), {}}, app, [&](Reponse r) { octets += r.corps.size(); }};
        traiter_appel(std::move(appel), services);
    }
    double t = secondes(debut);
    std::printf("dispatch maintenant: %.0f calls/s (%.0f ns/call)\n", n / t, t / n * 1e9);

    for (std::size_t mio : tailles) {
        auto fichier = std::filesystem::temp_directory_path() / ("velquin-bench-" + std::to_string(mio) + "mio.bin");
        {
            std::ofstream f(fichier, std::ios::binary);
            std::mt19937_64 alea(1);
            for (std::size_t i = 0; i < (mio << 20) / 8; ++i) {
                auto v = alea();
                f.write(reinterpret_cast<const char*>(&v), 8);
            }
        }
        const int tours = 15;
        // Through the command handler, as the window calls it: the answer
        // text is what the scheme hands over.
        auto appeler = [&] {
            Appel appel{"lire_fichier", Requete{Json{{"chemin", fichier.string()}}, {}}, app,
                        [&](Reponse r) { octets += r.corps.size(); }};
            traiter_appel(std::move(appel), services);
        };
        long fautes = 0, appels = 0;
        auto compter = [&] {
            long avant = fautes_mineures();
            appeler();
            fautes += fautes_mineures() - avant;
            ++appels;
        };
        bench::Serie nous, coreutils;
        bench::alterner(tours, nous, compter, coreutils, [&] { bench::executer({"base64", "-w0", fichier.string()}); });
        bench::comparer("lire_fichier " + std::to_string(mio) + " MiB", nous, "coreutils base64", coreutils);
        std::printf("  %ld page faults per call\n", fautes / appels);
        std::filesystem::remove(fichier);
    }
    return octets == 0;
}
