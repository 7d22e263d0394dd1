// Creation-run streaming: lines per second from the engine's pipe to emitted
// "claude-evt" events for 200,000 JSON lines, beside two references fed by the
// same engine: `cat` reading the pipe (plain read/write in 128 KiB pieces to
// /dev/null, no splice), and the floor of our own reader, which reads the
// pipe in its 8 KiB pieces and splits lines but emits nothing; references
// started without a shell, runs in turns, medians with min and max. Then the
// delay from a line written to its event (median, p99). The events stop at
// the window's queue here: bench_page.py times the same lines to the page.
//   build/bench/bench_moteur

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "lib/moteur/etat.hpp"
#include "lib/systeme/fils.hpp"
#include "lib/systeme/lignes.hpp"
#include "lib/moteur/lancements.hpp"
#include "executer.hpp"
#include "sans_fenetre.hpp"

using namespace velquin;
using Horloge = std::chrono::steady_clock;

namespace {

std::int64_t monotone_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Counts engine lines; for timestamped lines, records write-to-event delays.
class Compteur : public bench::SansFenetre {
public:
    void emettre_json(std::string_view evenement, std::string charge) override {
        if (evenement != "claude-evt") return;
        if (mesurer) emettre(evenement, JsonOrdonne::parse(charge));
        else ++lignes;
    }
    void emettre(std::string_view evenement, const JsonOrdonne& charge) override {
        if (evenement == "claude-evt") {
            if (mesurer) {
                auto ligne = charge["ligne"].get_ref<const std::string&>();
                auto pos = ligne.find("\"t\":");
                if (pos != std::string::npos) {
                    std::lock_guard l(verrou);
                    delais.push_back(monotone_ns() - std::stoll(ligne.substr(pos + 4)));
                }
            }
            ++lignes;
        }
    }

    std::atomic<std::size_t> lignes{0};
    bool mesurer = false;
    std::mutex verrou;
    std::vector<std::int64_t> delais;
};

void ecrire_script(const std::filesystem::path& p, const std::string& corps) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/bash\n" << corps;
    ::chmod(p.c_str(), 0755);
}

double un_run(Compteur& app, Etat& etat) {
    auto debut = Horloge::now();
    auto run = lancer_creation(app, etat, "Banc", "m", std::nullopt);
    if (!run) {
        std::fprintf(stderr, "lancer: %s\n", run.texte_erreur().c_str());
        std::exit(1);
    }
    attendre_fils(std::chrono::minutes(5));
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

// The engine's output read as the run's reader reads it, without events.
void plancher(const std::filesystem::path& moteur, std::size_t attendues) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) std::exit(1);
    pid_t pid = bench::demarrer({moteur.string()}, {-1, tube[1]});
    ::close(tube[1]);
    if (pid < 0) std::exit(1);
    std::size_t n = 0;
    {
        LecteurLignes lecteur(tube[0]);
        std::string_view ligne;
        while (lecteur.lire(ligne) == LecteurLignes::Lu::ligne) ++n;
    }
    ::close(tube[0]);
    bench::attendre(pid);
    if (n != attendues) std::fprintf(stderr, "floor lines: %zu of %zu\n", n, attendues);
}

// The engine piped into cat, cat's output to /dev/null.
void vers_cat(const std::filesystem::path& moteur) {
    int tube[2];
    if (::pipe2(tube, O_CLOEXEC) != 0) std::exit(1);
    int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t m = bench::demarrer({moteur.string()}, {-1, tube[1]});
    pid_t c = bench::demarrer({"cat"}, {tube[0], nul});
    ::close(tube[0]);
    ::close(tube[1]);
    ::close(nul);
    if (m < 0 || c < 0 || !bench::attendre(m) || !bench::attendre(c)) std::exit(1);
}

// The timestamped writer: lines spaced out so that each is read on its own.
int ecrivain(int n) {
    char ligne[128];
    for (int i = 0; i < n; ++i) {
        int l = std::snprintf(ligne, sizeof ligne, "{\"type\":\"assistant\",\"i\":%d,\"t\":%lld}\n", i,
                              static_cast<long long>(monotone_ns()));
        if (::write(1, ligne, l) != l) return 1;
        ::usleep(200);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--ecrivain") return ecrivain(std::atoi(argv[2]));

    char modele[] = "/tmp/velquin-bench-moteur-XXXXXX";
    std::filesystem::path home = ::mkdtemp(modele);
    ::setenv("HOME", home.c_str(), 1);
    auto moteur = home / ".local/bin/claude";

    const int n = 200'000;
    auto sortie = home / "sortie.jsonl";
    {
        std::ofstream f(sortie);
        for (int i = 0; i < n; ++i)
            f << R"({"type":"stream_event","event":{"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Je prépare le visuel du post numéro )"
              << i << R"(…"}},"session_id":"6f1c2a9e-0b7d-4c1e-9a51-3d2f0e8b7c44"})" << '\n';
    }
    auto octets = std::filesystem::file_size(sortie);

    Etat etat;
    Compteur app;
    ecrire_script(moteur, "exec cat \"" + sortie.string() + "\"\n");
    const int tours = 7;
    bench::Serie run, cat, sol;
    for (int i = 0; i < tours; ++i) {
        app.lignes = 0;
        run.ajouter(un_run(app, etat));
        if (app.lignes != std::size_t(n)) std::fprintf(stderr, "lines: %zu of %d\n", app.lignes.load(), n);
        cat.ajouter(bench::chronometrer([&] { vers_cat(moteur); }));
        sol.ajouter(bench::chronometrer([&] { plancher(moteur, n); }));
    }
    std::printf("stream %d lines (%.1f MiB), %.0f lines/s to the window's queue\n", n, octets / 1048576.0,
                n / run.mediane());
    bench::comparer("run to events", run, "cat to /dev/null", cat);
    bench::comparer("run to events", run, "reader floor", sol);

    const int m = 5000;
    char soi[4096];
    ssize_t l = ::readlink("/proc/self/exe", soi, sizeof soi - 1);
    if (l <= 0) return 1;
    soi[l] = '\0';
    ecrire_script(moteur, std::string("exec \"") + soi + "\" --ecrivain " + std::to_string(m) + "\n");
    app.mesurer = true;
    un_run(app, etat);
    auto& d = app.delais;
    std::sort(d.begin(), d.end());
    if (d.empty()) return 1;
    std::printf("write-to-event delay over %zu lines: median %.1f us, p99 %.1f us\n", d.size(),
                d[d.size() / 2] / 1e3, d[std::min(d.size() - 1, d.size() * 99 / 100)] / 1e3);

    std::filesystem::remove_all(home);
    return 0;
}
