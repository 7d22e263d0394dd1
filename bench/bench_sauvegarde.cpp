// A backup of about 1 GiB written through the backup commands (text entries,
// large Deflate and Stored file entries), beside Info-ZIP's `zip -6` and
// `bsdtar --format zip` on the same files: throughput and peak resident
// memory of each, measured in a child process.
//   build/bench/bench_sauvegarde [work folder, default /tmp] [MiB, default 1024]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lib/moteur/etat.hpp"
#include "lib/pont/application.hpp"
#include "lib/pont/runtime.hpp"
#include "sauvegarde/sessions.hpp"
#include "sans_fenetre.hpp"

using namespace velquin;
using velquin::bench::SansFenetre;
namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;

namespace {

constexpr std::size_t kMio = 1024 * 1024;

struct Fichier {
    fs::path chemin;
    std::string nom;
    enum { texte, deflate, stocke } genre;
};

// Text tables (JSON-like, compressible), photos (random bytes, stored) and
// exports (half-compressible bytes, deflated).
std::vector<Fichier> generer(const fs::path& racine, std::size_t mio) {
    std::vector<Fichier> fichiers;
    std::mt19937_64 alea(42);
    std::vector<char> bloc(kMio);
    auto ecrire = [&](const fs::path& p, std::size_t taille, const std::function<void()>& remplir) {
        fs::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        for (std::size_t i = 0; i < taille / kMio; ++i) {
            remplir();
            f.write(bloc.data(), static_cast<std::streamsize>(bloc.size()));
        }
    };
    const char* mots[] = {"client", "facture", "montant", "date", "Dupont", "Lyon", "TVA", "2024", "payé", "remise"};
    auto texte = [&] {
        for (std::size_t i = 0; i < bloc.size();) {
            const char* m = mots[alea() % 10];
            while (*m && i < bloc.size()) bloc[i++] = *m++;
            if (i < bloc.size()) bloc[i++] = (alea() % 8 == 0) ? '\n' : ' ';
        }
    };
    auto aleatoire = [&] {
        for (std::size_t i = 0; i < bloc.size(); i += 8) {
            auto v = alea();
            std::memcpy(&bloc[i], &v, 8);
        }
    };
    auto mixte = [&] {
        aleatoire();
        for (std::size_t i = 0; i < bloc.size(); i += 64) std::memset(&bloc[i], 'a', 32);
    };
    const std::size_t textes = mio / 4, gros = 128, photos = (mio - textes) / gros * 2 / 3;
    const std::size_t exports = (mio - textes) / gros - photos;
    for (std::size_t i = 0; i < textes; ++i) {
        auto nom = "tables/t" + std::to_string(i) + ".json";
        ecrire(racine / nom, kMio, texte);
        fichiers.push_back({racine / nom, nom, Fichier::texte});
    }
    for (std::size_t i = 0; i < photos; ++i) {
        auto nom = "photos/p" + std::to_string(i) + ".jpg";
        ecrire(racine / nom, gros * kMio, aleatoire);
        fichiers.push_back({racine / nom, nom, Fichier::stocke});
    }
    for (std::size_t i = 0; i < exports; ++i) {
        auto nom = "exports/e" + std::to_string(i) + ".bin";
        ecrire(racine / nom, gros * kMio, mixte);
        fichiers.push_back({racine / nom, nom, Fichier::deflate});
    }
    return fichiers;
}

template <class Tampon = std::string>
Tampon lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    Tampon s(fs::file_size(p), 0);
    f.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size()));
    return s;
}

// What the interface does: one command per entry, then the close.
int ecrire_avec_velquin(const std::vector<Fichier>& fichiers, const fs::path& zip) {
    auto id = sauvegarde_ouvrir("bench", "x.zip", zip.string());
    if (!id) return std::fprintf(stderr, "%s\n", id.texte_erreur().c_str()), 1;
    SansFenetre app;
    Etat etat;
    Runtime runtime;  // the command's task pool, as in the program
    for (const auto& f : fichiers) {
        Resultat<std::string> r = erreur("");
        if (f.genre == Fichier::texte) {
            Requete vide{};
            r = sauvegarde_texte(Contexte{app, etat, vide, &runtime}, *id, f.nom, lire(f.chemin));
        } else {
            Requete requete{lire<Octets>(f.chemin),
                            {{"id", *id}, {"nom", f.nom}, {"compresser", f.genre == Fichier::stocke ? "0" : "1"}}};
            r = sauvegarde_ajouter(Contexte{app, etat, requete, &runtime});
        }
        if (!r) return std::fprintf(stderr, "%s\n", r.texte_erreur().c_str()), 1;
    }
    auto fin = sauvegarde_fermer(*id);
    if (!fin) return std::fprintf(stderr, "%s\n", fin.texte_erreur().c_str()), 1;
    return 0;
}

struct Mesure {
    double secondes = 0;
    long pic_kio = 0;
    std::uintmax_t taille = 0;
    bool ok = false;
};

// Runs `travail` in a child process: its time and peak resident memory.
Mesure mesurer(const std::function<int()>& travail, const fs::path& zip) {
    fs::remove(zip);
    auto debut = Horloge::now();
    pid_t pid = fork();
    if (pid == 0) _exit(travail());
    int statut = 0;
    rusage u{};
    wait4(pid, &statut, 0, &u);
    Mesure m;
    m.secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    m.pic_kio = u.ru_maxrss;
    m.ok = WIFEXITED(statut) && WEXITSTATUS(statut) == 0 && fs::exists(zip);
    m.taille = m.ok ? fs::file_size(zip) : 0;
    return m;
}

int shell(const std::string& ligne) { return execl("/bin/sh", "sh", "-c", ligne.c_str(), nullptr); }

}  // namespace

int main(int argc, char** argv) {
    fs::path travail = fs::path(argc > 1 ? argv[1] : "/tmp") / ("velquin-bench-sauvegarde-" + std::to_string(getpid()));
    std::size_t mio = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    auto donnees = travail / "donnees";
    std::printf("generating %zu MiB in %s ...\n", mio, donnees.c_str());
    auto fichiers = generer(donnees, mio);
    std::uintmax_t total = 0, plus_gros = 0;
    for (const auto& f : fichiers) {
        total += fs::file_size(f.chemin);
        plus_gros = std::max(plus_gros, fs::file_size(f.chemin));
    }
    // Read the data once so that every tool finds it in the page cache.
    for (const auto& f : fichiers) lire(f.chemin);

    const std::string d = "'" + donnees.string() + "'";
    struct Outil {
        const char* nom;
        fs::path zip;
        std::function<int()> travail;
    };
    std::vector<Outil> outils = {
        {"velquin", travail / "velquin.zip", [&] { return ecrire_avec_velquin(fichiers, travail / "velquin.zip"); }},
        {"zip -6 (.jpg stored)", travail / "infozip.zip",
         [&] { return shell("cd " + d + " && zip -6 -q -r -n .jpg '" + (travail / "infozip.zip").string() + "' ."); }},
        {"bsdtar --format zip", travail / "bsdtar.zip",
         [&] { return shell("bsdtar --format zip -cf '" + (travail / "bsdtar.zip").string() + "' -C " + d + " ."); }},
    };
    std::vector<Mesure> mesures;
    for (const auto& o : outils) mesures.push_back(mesurer(o.travail, o.zip));

    const double mo = static_cast<double>(total) / 1e6;
    std::printf("input: %.0f MB in %zu entries, largest entry %.0f MiB\n", mo, fichiers.size(),
                static_cast<double>(plus_gros) / kMio);
    std::printf("%-22s %10s %12s %14s %12s %12s\n", "writer", "MB/s", "peak RSS MiB", "archive MB", "speed ratio",
                "RSS ratio");
    for (std::size_t i = 0; i < outils.size(); ++i) {
        const auto& m = mesures[i];
        if (!m.ok) {
            std::printf("%-22s failed\n", outils[i].nom);
            continue;
        }
        double debit = mo / m.secondes, debit_velquin = mo / mesures[0].secondes;
        std::printf("%-22s %10.1f %12.1f %14.1f %12.2f %12.2f\n", outils[i].nom, debit, m.pic_kio / 1024.0,
                    static_cast<double>(m.taille) / 1e6, debit_velquin / debit,
                    static_cast<double>(mesures[0].pic_kio) / static_cast<double>(m.pic_kio));
    }
    std::printf("(ratios: velquin / that writer)\n");

    int verifie = std::system(("unzip -tq '" + (travail / "velquin.zip").string() + "' >/dev/null").c_str());
    std::printf("unzip -t of velquin's archive: %s\n", verifie == 0 ? "ok" : "FAILED");
    fs::remove_all(travail);
    return mesures[0].ok && verifie == 0 ? 0 : 1;
}
