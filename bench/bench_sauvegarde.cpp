// A backup of about 1 GiB written through the backup commands, beside
// `tar | pigz -6 -p N` and Info-ZIP's `zip -6` doing the same work on the same
// files (every entry deflated), on two data sets: compressible (text tables
// and large text exports) and mixed (text tables, half-compressible exports,
// random photos). Runs are interleaved (A, B, C, A, B, C...), each in a child
// process: medians with min and max of wall time and peak resident memory,
// archive sizes.
//   build/bench/bench_sauvegarde [work folder, default /tmp] [MiB, default 1024] [runs, default 5]
//
// "velquin" goes through the bridge as the page does: one command per entry,
// text tables as JSON arguments, files as raw bodies handed over in 1 MiB
// pieces as the window's transport hands them (at most 8 waiting): memory
// holds the pieces and the blocks in flight, never an entry.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/table_commandes.hpp"
#include "lib/moteur/etat.hpp"
#include "lib/pont/application.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/gestionnaire.hpp"
#include "lib/pont/runtime.hpp"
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
    bool texte;  // a table the interface builds (sauvegarde_texte)
};

class Generateur {
public:
    explicit Generateur(std::uint64_t graine) : alea_(graine), bloc_(kMio) {}

    void texte() {
        static const char* mots[] = {"client", "facture", "montant", "date", "Dupont",
                                     "Lyon",   "TVA",     "2024",    "payé", "remise"};
        for (std::size_t i = 0; i < bloc_.size();) {
            auto v = alea_();
            const char* m = mots[v % 10];
            while (*m && i < bloc_.size()) bloc_[i++] = *m++;
            if (i < bloc_.size()) bloc_[i++] = ((v >> 8) % 8 == 0) ? '\n' : ' ';
        }
    }
    void aleatoire() {
        for (std::size_t i = 0; i < bloc_.size(); i += 8) {
            auto v = alea_();
            std::memcpy(&bloc_[i], &v, 8);
        }
    }
    void mixte() {
        aleatoire();
        for (std::size_t i = 0; i < bloc_.size(); i += 64) std::memset(&bloc_[i], 'a', 32);
    }

    void ecrire(const fs::path& p, std::size_t mio, void (Generateur::*remplir)()) {
        fs::create_directories(p.parent_path());
        std::ofstream f(p, std::ios::binary);
        for (std::size_t i = 0; i < mio; ++i) {
            (this->*remplir)();
            f.write(bloc_.data(), static_cast<std::streamsize>(bloc_.size()));
        }
    }

private:
    std::mt19937_64 alea_;
    std::vector<char> bloc_;
};

// A quarter of 1 MiB tables; the rest in 128 MiB files: text exports
// (compressible), or half-compressible exports and random photos (mixed).
std::vector<Fichier> generer(const fs::path& racine, std::size_t mio, bool mixte) {
    std::vector<Fichier> fichiers;
    Generateur g(mixte ? 7 : 42);
    const std::size_t gros = 128, tables = mio / 4, grands = std::max<std::size_t>((mio - tables) / gros, 1);
    for (std::size_t i = 0; i < tables; ++i) {
        auto nom = "tables/t" + std::to_string(i) + ".json";
        g.ecrire(racine / nom, 1, &Generateur::texte);
        fichiers.push_back({racine / nom, nom, true});
    }
    for (std::size_t i = 0; i < grands; ++i) {
        bool photo = mixte && i % 3 == 2;
        auto nom = photo ? "photos/p" + std::to_string(i) + ".jpg" : "exports/e" + std::to_string(i) + ".csv";
        g.ecrire(racine / nom, gros, !mixte ? &Generateur::texte : photo ? &Generateur::aleatoire : &Generateur::mixte);
        fichiers.push_back({racine / nom, nom, false});
    }
    return fichiers;
}

template <class Tampon>
Tampon lire(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    Tampon s(fs::file_size(p), 0);
    f.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(s.size()));
    return s;
}

int echec(const std::string& texte) {
    std::fprintf(stderr, "%s\n", texte.c_str());
    return 1;
}

// One call through the bridge, waited for.
Reponse appeler(const Services& services, const std::shared_ptr<Application>& app, std::string commande,
                Requete requete) {
    auto promesse = std::make_shared<std::promise<Reponse>>();
    auto futur = promesse->get_future();
    traiter_appel(Appel{std::move(commande), std::move(requete), app,
                        [promesse](Reponse r) { promesse->set_value(std::move(r)); }},
                  services);
    return futur.get();
}

// A file's bytes handed to `corps` as the window's transport hands a raw
// body: 1 MiB pieces read as room frees, from a thread of their own.
void fournir(const fs::path& chemin, CorpsEnPieces& corps, bool& lu) {
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    lu = fd >= 0;
    while (lu) {
        corps.attendre_place();
        Octets piece(kMio);
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0) lu = false;
        if (n <= 0) break;
        piece.resize(static_cast<std::size_t>(n));
        if (!corps.ajouter(std::move(piece))) break;
    }
    corps.finir();
    if (fd >= 0) ::close(fd);
}

// One command per entry, then the close.
int ecrire_avec_velquin(const std::vector<Fichier>& fichiers, const fs::path& zip) {
    auto app = std::make_shared<SansFenetre>();
    Runtime runtime;  // the commands' pools, as in the program
    Services services{std::make_shared<Etat>(), &runtime, &table_commandes()};
    auto ouvert = appeler(services, app, "sauvegarde_ouvrir",
                          Requete{Json::object({{"slug", "bench"}, {"nom", "x.zip"}, {"chemin", zip.string()}})});
    if (!ouvert.succes) return echec(ouvert.corps);
    const std::string id = Json::parse(ouvert.corps).get<std::string>();
    for (const auto& f : fichiers) {
        Reponse r;
        if (f.texte) {
            r = appeler(services, app, "sauvegarde_texte",
                        Requete{Json::object({{"id", id}, {"nom", f.nom}, {"contenu", lire<std::string>(f.chemin)}})});
        } else {
            auto corps = std::make_shared<CorpsEnPieces>(8);
            bool lu = false;
            std::thread fil([&] { fournir(f.chemin, *corps, lu); });
            r = appeler(services, app, "sauvegarde_ajouter",
                        Requete(true, {{"id", id}, {"nom", f.nom}, {"compresser", "1"}}, corps));
            corps->abandonner();
            fil.join();
            if (!lu) return echec("read " + f.chemin.string());
        }
        if (!r.succes) return echec(r.corps);
    }
    auto fin = appeler(services, app, "sauvegarde_fermer", Requete{Json::object({{"id", id}})});
    if (!fin.succes) return echec(fin.corps);
    return 0;
}

struct Mesure {
    double secondes = 0;
    double pic_mio = 0;
    std::uintmax_t taille = 0;
    bool ok = false;
};

// Runs `travail` in a child process: its time and peak resident memory (of
// the largest process of a pipeline).
Mesure mesurer(const std::function<int()>& travail, const fs::path& sortie) {
    fs::remove(sortie);
    auto debut = Horloge::now();
    pid_t pid = fork();
    if (pid == 0) _exit(travail());
    int statut = 0;
    rusage u{};
    wait4(pid, &statut, 0, &u);
    Mesure m;
    m.secondes = std::chrono::duration<double>(Horloge::now() - debut).count();
    m.pic_mio = static_cast<double>(u.ru_maxrss) / 1024.0;
    m.ok = WIFEXITED(statut) && WEXITSTATUS(statut) == 0 && fs::exists(sortie);
    m.taille = m.ok ? fs::file_size(sortie) : 0;
    return m;
}

int shell(const std::string& ligne) { return execl("/bin/sh", "sh", "-c", ligne.c_str(), nullptr); }

std::string guillemets(const fs::path& p) { return "'" + p.string() + "'"; }

struct Stat {
    double med, min, max;
};
Stat stat(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

bool jeu(const fs::path& travail, std::size_t mio, bool mixte, int tours) {
    const auto donnees = travail / "donnees";
    fs::remove_all(donnees);
    std::printf("\n== %s: generating %zu MiB ...\n", mixte ? "mixed" : "compressible", mio);
    auto fichiers = generer(donnees, mio, mixte);
    std::uintmax_t total = 0;
    for (const auto& f : fichiers) total += fs::file_size(f.chemin);
    // Read once so that every tool finds the data in the page cache.
    for (const auto& f : fichiers) lire<std::string>(f.chemin);

    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    const std::string d = guillemets(donnees);
    struct Outil {
        std::string nom;
        fs::path sortie;
        std::function<int()> travail;
    };
    // tar is given the same entries in the same order.
    std::string liste;
    for (const auto& f : fichiers) liste += " '" + f.nom + "'";
    std::vector<Outil> outils = {
        {"velquin", travail / "velquin.zip", [&] { return ecrire_avec_velquin(fichiers, travail / "velquin.zip"); }},
        {"tar | pigz -6 -p " + std::to_string(n), travail / "pigz.tar.gz",
         [&] {
             return shell("tar -cf - -C " + d + liste + " | pigz -6 -p " + std::to_string(n) + " > " +
                          guillemets(travail / "pigz.tar.gz"));
         }},
        {"zip -6", travail / "infozip.zip",
         [&] { return shell("cd " + d + " && zip -6 -q " + guillemets(travail / "infozip.zip") + liste); }},
    };
    std::vector<std::vector<Mesure>> mesures(outils.size());
    for (int t = 0; t < tours; ++t)
        for (std::size_t i = 0; i < outils.size(); ++i) mesures[i].push_back(mesurer(outils[i].travail, outils[i].sortie));

    const double mo = static_cast<double>(total) / 1e6;
    std::printf("input: %.0f MB in %zu entries, %d interleaved runs each\n", mo, fichiers.size(), tours);
    std::printf("%-22s %24s %26s %12s %12s\n", "writer", "seconds med [min-max]", "peak RSS MiB med [min-max]",
                "output MB", "vs pigz");
    const auto pigz = stat([&] {
        std::vector<double> v;
        for (const auto& m : mesures[1]) v.push_back(m.secondes);
        return v;
    }());
    bool ok = true;
    for (std::size_t i = 0; i < outils.size(); ++i) {
        std::vector<double> s, r;
        bool tous = true;
        for (const auto& m : mesures[i]) {
            tous = tous && m.ok;
            s.push_back(m.secondes);
            r.push_back(m.pic_mio);
        }
        if (!tous) {
            std::printf("%-22s failed\n", outils[i].nom.c_str());
            ok = false;
            continue;
        }
        auto ts = stat(s), tr = stat(r);
        std::printf("%-22s %8.2f [%5.2f-%6.2f] %10.1f [%6.1f-%6.1f] %12.1f %11.2fx\n", outils[i].nom.c_str(), ts.med,
                    ts.min, ts.max, tr.med, tr.min, tr.max, static_cast<double>(mesures[i].back().taille) / 1e6,
                    pigz.med / ts.med);
    }
    std::printf("(vs pigz: pigz's median time / this writer's; archive size of velquin / zip -6: %.4f)\n",
                static_cast<double>(mesures[0].back().taille) / static_cast<double>(mesures[2].back().taille));
    int verifie = std::system(("unzip -tq " + guillemets(travail / "velquin.zip") + " >/dev/null").c_str());
    std::printf("unzip -t of velquin.zip: %s\n", verifie == 0 ? "ok" : "FAILED");
    ok = ok && verifie == 0;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path travail = fs::path(argc > 1 ? argv[1] : "/tmp") / ("velquin-bench-sauvegarde-" + std::to_string(getpid()));
    std::size_t mio = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    int tours = argc > 3 ? std::atoi(argv[3]) : 5;
    bool ok = jeu(travail, mio, false, tours);
    ok = jeu(travail, mio, true, tours) && ok;
    fs::remove_all(travail);
    return ok ? 0 : 1;
}
