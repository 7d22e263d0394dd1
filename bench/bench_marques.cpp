// Deliveries, recent images and post style import on large trees, each
// beside a command-line tool doing the same walk or extraction in the same
// run. Prints times and ratios.
//   build/bench/bench_marques [files...]   (default 1000 10000 50000; 20 files per delivery)

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/livraisons/livraisons.hpp"
#include "lib/marques/import_skill.hpp"

namespace fs = std::filesystem;
using namespace velquin;

namespace {

double secondes(const std::function<void()>& f, int fois = 5) {
    double meilleur = 1e9;
    for (int i = 0; i < fois; ++i) {
        auto debut = std::chrono::steady_clock::now();
        f();
        meilleur = std::min(meilleur, std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
    }
    return meilleur;
}

void shell(const std::string& ligne) {
    if (std::system(ligne.c_str()) != 0) std::fprintf(stderr, "échec : %s\n", ligne.c_str());
}

void ligne(const char* quoi, double nous, const char* outil, double lui) {
    std::printf("%-40s %8.1f ms   %-28s %8.1f ms   ratio %.2f\n", quoi, nous * 1e3, outil, lui * 1e3, nous / lui);
}

void arbre(const fs::path& marque, int fichiers) {
    fs::remove_all(marque / "sorties");
    // Deliveries of 20 files (16 images, 2 videos, 2 texts, one of them a caption).
    for (int l = 0; l < fichiers / 20; ++l) {
        auto d = marque / "sorties" / ("post-" + std::to_string(l));
        fs::create_directories(d / "rendu");
        for (int f = 0; f < 20; ++f) {
            const char* ext = f < 16 ? ".png" : f < 18 ? ".mp4" : ".txt";
            auto nom = f == 18 ? std::string("Description") : "f" + std::to_string(f);
            std::ofstream(d / (f < 8 || f >= 18 ? "" : "rendu") / (nom + ext)) << "x";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> tailles;
    for (int i = 1; i < argc; ++i) tailles.push_back(std::atoi(argv[i]));
    if (tailles.empty()) tailles = {1000, 10000, 50000};

    std::string modele = (fs::temp_directory_path() / "velquin-bench-XXXXXX").string();
    if (::mkdtemp(modele.data()) == nullptr) return 1;
    fs::path racine = modele;
    ::setenv("HOME", racine.c_str(), 1);
    fs::path marque = racine / "Documents/Pelmora/marques/M";
    auto sorties = (marque / "sorties").string();
    auto reference = (racine / "reference").string();
    std::ofstream(reference) << "";
    shell("touch -d '2000-01-01' '" + reference + "'");

    for (int n : tailles) {
        arbre(marque, n);
        shell("sync");
        // Warm the cache once, then the best of five for each.
        (void)livraisons("M");
        double t_liv = secondes([&] { (void)livraisons("M"); });
        double t_rec = secondes([&] { (void)images_recentes("M", 946684800); });
        double t_find = secondes([&] { shell("find '" + sorties + "' -maxdepth 5 -newer '" + reference + "' -name '*.png' >/dev/null"); });
        auto quoi = std::to_string(n) + " fichiers";
        ligne(("livraisons (" + quoi + ")").c_str(), t_liv, "find -newer", t_find);
        ligne(("images_recentes (" + quoi + ")").c_str(), t_rec, "find -newer", t_find);
    }

    // A 100 MiB archive of incompressible data, written by zip.
    auto source = racine / "source/style";
    fs::create_directories(source);
    std::ofstream(source / "SKILL.md") << "description: banc\n";
    std::mt19937_64 alea(42);
    for (int f = 0; f < 25; ++f) {
        std::ofstream sortie(source / ("image-" + std::to_string(f) + ".bin"), std::ios::binary);
        std::string bloc(4 << 20, '\0');
        for (std::size_t i = 0; i < bloc.size(); i += 8) {
            auto v = alea();
            std::memcpy(&bloc[i], &v, 8);
        }
        sortie << bloc;
    }
    auto archive = (racine / "style.zip").string();
    shell("cd '" + (racine / "source").string() + "' && zip -q -r -1 '" + archive + "' style");
    auto extraction = (racine / "unzip").string();
    double t_imp = secondes([&] { (void)skill_importer("M", archive); }, 3);
    double t_unzip = secondes([&] { shell("unzip -q -o '" + archive + "' -d '" + extraction + "'"); }, 3);
    ligne("skill_importer (100 Mio)", t_imp, "unzip", t_unzip);

    fs::remove_all(racine);
    return 0;
}
