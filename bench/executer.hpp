#pragma once
// Reference programs of the benchmarks, started without a shell, and the
// summary of interleaved runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace velquin::bench {

// Where a started program reads and writes; -1 keeps ours.
struct Flux {
    int entree = -1;
    int sortie = -1;
};

// Starts `argv` (looked up along PATH) in `dossier` when given; the
// process id, or -1.
inline pid_t demarrer(const std::vector<std::string>& argv, Flux flux = {}, const char* dossier = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (flux.entree >= 0) posix_spawn_file_actions_adddup2(&actions, flux.entree, 0);
    if (flux.sortie >= 0) posix_spawn_file_actions_adddup2(&actions, flux.sortie, 1);
    if (dossier != nullptr) posix_spawn_file_actions_addchdir_np(&actions, dossier);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for it; true when it exited with 0.
inline bool attendre(pid_t pid) {
    int statut = 0;
    while (::waitpid(pid, &statut, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(statut) && WEXITSTATUS(statut) == 0;
}

// Runs a program to its end, its output to /dev/null.
inline void executer(const std::vector<std::string>& argv, const char* dossier = nullptr) {
    int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = demarrer(argv, {-1, nul}, dossier);
    ::close(nul);
    if (pid < 0 || !attendre(pid)) std::fprintf(stderr, "échec : %s\n", argv[0].c_str());
}

// Runs a program to its end, `entree` on its standard input; its standard
// output, or nothing when it could not start or failed.
inline std::optional<std::string> capturer(const std::vector<std::string>& argv, const std::string& entree = {}) {
    int vers[2], depuis[2];
    if (::pipe2(vers, O_CLOEXEC) != 0) return std::nullopt;
    if (::pipe2(depuis, O_CLOEXEC) != 0) {
        ::close(vers[0]);
        ::close(vers[1]);
        return std::nullopt;
    }
    pid_t pid = demarrer(argv, {vers[0], depuis[1]});
    ::close(vers[0]);
    ::close(depuis[1]);
    // Small inputs: they fit in the pipe before the child reads.
    if (pid >= 0 && !entree.empty()) (void)!::write(vers[1], entree.data(), entree.size());
    ::close(vers[1]);
    std::string sortie;
    char tampon[4096];
    for (ssize_t n; (n = ::read(depuis[0], tampon, sizeof tampon)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        sortie.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(depuis[0]);
    if (pid < 0 || !attendre(pid)) return std::nullopt;
    return sortie;
}

using Horloge = std::chrono::steady_clock;

template <class F>
double chronometrer(F&& f) {
    auto debut = Horloge::now();
    f();
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

// Median, min and max of a series.
struct Serie {
    std::vector<double> v;
    void ajouter(double x) { v.push_back(x); }
    double mediane() const {
        auto t = v;
        std::sort(t.begin(), t.end());
        return t.empty() ? 0 : t[t.size() / 2];
    }
    double min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
    double max() const { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// Runs `a` and `b` in turns (a, b, b, a, …) after one warm-up of each.
template <class A, class B>
void alterner(int tours, Serie& sa, A&& a, Serie& sb, B&& b) {
    a();
    b();
    for (int i = 0; i < tours; ++i) {
        if (i % 2 == 0) {
            sa.ajouter(chronometrer(a));
            sb.ajouter(chronometrer(b));
        } else {
            sb.ajouter(chronometrer(b));
            sa.ajouter(chronometrer(a));
        }
    }
}

// "what  median ms [min–max]   reference  median ms [min–max]   ratio".
inline void comparer(const std::string& quoi, const Serie& nous, const std::string& ref, const Serie& lui) {
    std::printf("%-36s %8.1f ms [%.1f–%.1f]   %-22s %8.1f ms [%.1f–%.1f]   ratio %.2f\n", quoi.c_str(),
                nous.mediane() * 1e3, nous.min() * 1e3, nous.max() * 1e3, ref.c_str(), lui.mediane() * 1e3,
                lui.min() * 1e3, lui.max() * 1e3, nous.mediane() / lui.mediane());
}

}  // namespace velquin::bench
