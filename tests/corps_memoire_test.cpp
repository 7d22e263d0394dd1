// A call whose body cannot be held in memory: the bridge answers it with an
// error and serves the next call, in a child process whose address space is
// capped.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <new>
#include <thread>

#include "lib/pont/corps_en_pieces.hpp"
#include "lib/pont/corps_en_pieces.hpp"
#include "espace.hpp"

namespace velquin {
namespace {

// The address space the process holds now, in bytes.
std::uint64_t espace_adresses() {
    std::ifstream f("/proc/self/statm");
    std::uint64_t pages = 0;
    f >> pages;
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Hands `debut` then pieces of 'x' to `pieces` until it is abandoned (at
// most 2 GiB), pausing while the owner has its pieces waiting.
std::thread fournir(std::shared_ptr<CorpsEnPieces> pieces, std::string debut) {
    return std::thread([pieces, debut = std::move(debut)] {
        try {
            if (!pieces->ajouter(Octets(debut.begin(), debut.end()))) return;
            for (int i = 0; i < 2048; ++i) {
                pieces->attendre_place();
                if (!pieces->ajouter(Octets(std::size_t{1} << 20, 'x'))) return;
            }
        } catch (const std::bad_alloc&) {
        }
        pieces->finir();
    });
}

// In the child: 0 when the large call answers the memory error and the next
// call is served.
int appels_sous_plafond(const std::string& commande, bool brute, const std::string& debut, Entetes entetes) {
    test::Pont pont;
    rlimit plafond{};
    plafond.rlim_cur = plafond.rlim_max = espace_adresses() + (std::uint64_t{192} << 20);
    if (::setrlimit(RLIMIT_AS, &plafond) != 0) return 10;
    auto pieces = std::make_shared<CorpsEnPieces>(8);
    std::thread fil = fournir(pieces, debut);
    Reponse r = pont.appeler(commande, Requete(brute, std::move(entetes), pieces));
    fil.join();
    if (r.succes || r.corps != kMemoireInsuffisante) {
        std::fprintf(stderr, "%s: %d %s\n", commande.c_str(), r.succes, r.corps.substr(0, 200).c_str());
        return 1;
    }
    Reponse suivant = pont.appeler("journal_erreur", Json{{"texte", "après"}});
    return suivant.succes ? 0 : 2;
}

TEST(CorpsSansMemoire, ErreurPuisAppelSuivant) {
    test::Espace espace;
    struct Cas {
        const char* commande;
        bool brute;
        std::string debut;
        Entetes entetes;
    } cas[] = {
        // A JSON text that grows past the cap while it is read.
        {"journal_erreur", false, R"({"texte":")", {}},
        // Raw bytes of a row that takes them whole.
        {"ecrire_upload", true, "x", {{"marque", "M"}, {"nom", "a.png"}}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) ::_exit(appels_sous_plafond(c.commande, c.brute, c.debut, c.entetes));
        int statut = 0;
        ASSERT_EQ(::waitpid(pid, &statut, 0), pid);
        ASSERT_TRUE(WIFEXITED(statut)) << "signal " << (WIFSIGNALED(statut) ? WTERMSIG(statut) : 0);
        EXPECT_EQ(WEXITSTATUS(statut), 0);
    }
}

}  // namespace
}  // namespace velquin
