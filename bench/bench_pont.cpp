// Dispatch cost of a sync command, and lire_fichier through the command
// handler (read, base64, answer text) for files of 1, 5 and 15 MiB beside
// coreutils' base64 on the same files: after a warm-up, the median of the
// runs, so that growth with the size shows.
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

// Median of `tours` runs after two warm-up runs.
double mediane(const std::function<void()>& f, int tours) {
    f();
    f();
    std::vector<double> t;
    for (int i = 0; i < tours; ++i) {
        auto debut = Horloge::now();
        f();
        t.push_back(secondes(debut));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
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
        gestionnaire_commandes(std::move(appel), services);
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
            gestionnaire_commandes(std::move(appel), services);
        };
        long fautes = fautes_mineures();
        double nous = mediane(appeler, tours);
        fautes = (fautes_mineures() - fautes) / (tours + 2);
        std::string ligne = "base64 -w0 '" + fichier.string() + "' > /dev/null";
        double coreutils = mediane([&] { (void)std::system(ligne.c_str()); }, tours);
        std::printf("lire_fichier %2zu MiB: %6.1f ms (%ld page faults/call), coreutils base64: %6.1f ms, ratio %.2f\n",
                    mio, nous * 1e3, fautes, coreutils * 1e3, nous / coreutils);
        std::filesystem::remove(fichier);
    }
    return octets == 0;
}
