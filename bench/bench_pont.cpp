// Dispatch cost of a sync command, and lire_fichier of a 15 MiB file beside
// coreutils' base64 on the same file.
//   build/bench/bench_pont

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/table_commandes.hpp"
#include "lib/pont/etat.hpp"
#include "sans_fenetre.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "lib/pont/gestionnaire.hpp"

using namespace velquin;
using velquin::bench::SansFenetre;
using Horloge = std::chrono::steady_clock;

namespace {

double secondes(Horloge::time_point debut) {
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

}  // namespace

int main() {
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

    auto fichier = std::filesystem::temp_directory_path() / "velquin-bench-15mio.bin";
    {
        std::ofstream f(fichier, std::ios::binary);
        std::mt19937_64 alea(1);
        for (std::size_t i = 0; i < kTailleMaxLecture / 8; ++i) {
            auto v = alea();
            f.write(reinterpret_cast<const char*>(&v), 8);
        }
    }
    const int tours = 10;
    debut = Horloge::now();
    for (int i = 0; i < tours; ++i) {
        auto r = lire_fichier(fichier.string());
        if (!r) return 1;
        octets += r->size();
    }
    double nous = secondes(debut) / tours;
    std::string ligne = "base64 -w0 '" + fichier.string() + "' > /dev/null";
    debut = Horloge::now();
    for (int i = 0; i < tours; ++i)
        if (std::system(ligne.c_str()) != 0) return 1;
    double coreutils = secondes(debut) / tours;
    std::printf("lire_fichier 15 MiB: %.1f ms, coreutils base64: %.1f ms, ratio %.2f\n", nous * 1e3, coreutils * 1e3,
                nous / coreutils);
    std::filesystem::remove(fichier);
    return octets == 0;
}
