// Deliveries, recent images and post style import on large trees, each
// beside a command-line tool doing the same walk or extraction in the same
// run, started without a shell and timed around its start and end as ours
// is around the call. Runs in turns; prints medians with min and max.
// `livraisons` is timed with its answer text, as the page receives it.
//   build/bench/bench_marques [files...]   (default 1000 10000 50000; 20 files per delivery)

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "executer.hpp"
#include "lib/livraisons/livraisons.hpp"
#include "lib/marques/import_skill.hpp"

namespace fs = std::filesystem;
using namespace velquin;
using namespace velquin::bench;

namespace {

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
    timespec an2000[2] = {{946684800, 0}, {946684800, 0}};
    ::utimensat(AT_FDCWD, reference.c_str(), an2000, 0);
    const int tours = 9;

    for (int n : tailles) {
        arbre(marque, n);
        ::sync();
        Serie liv, rec, find_liv, find_rec;
        std::size_t octets = 0;
        auto find = [&] { executer({"find", sorties, "-maxdepth", "5", "-newer", reference, "-name", "*.png"}); };
        alterner(tours, liv, [&] { octets += livraisons_json("M")->texte.size(); }, find_liv, find);
        alterner(tours, rec, [&] { (void)images_recentes("M", 946684800); }, find_rec, find);
        auto quoi = std::to_string(n) + " fichiers";
        comparer("livraisons (" + quoi + ")", liv, "find -newer", find_liv);
        comparer("images_recentes (" + quoi + ")", rec, "find -newer", find_rec);
        if (octets == 0) return 1;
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
    executer({"zip", "-q", "-r", "-1", archive, "style"}, (racine / "source").c_str());
    auto extraction = (racine / "unzip").string();
    Serie imp, unzip;
    alterner(5, imp, [&] { (void)skill_importer("M", archive); }, unzip,
             [&] { executer({"unzip", "-q", "-o", archive, "-d", extraction}); });
    comparer("skill_importer (100 Mio)", imp, "unzip", unzip);

    fs::remove_all(racine);
    return 0;
}
