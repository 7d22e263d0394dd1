// Backup sessions beside each other and beside other commands: one session
// per final path, and a large entry that holds none of the threads other
// commands need.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <set>
#include <thread>

#include "archive_lue.hpp"
#include "corps_page.hpp"
#include "moteur_support.hpp"

namespace velquin::test {
namespace {

namespace fs = std::filesystem;
using Horloge = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The refusal that sauvegarde_ouvrir gives when its final path already belongs to an open session.
const std::string kDejaOuverte = "Une sauvegarde vers ce fichier est déjà en cours";

class SauvegardesConcurrentes : public MoteurTest {
protected:
    // A null chemin stands for the default: the archive goes into the company's backup folder,
    // under the name given.
    Reponse ouvrir(const std::string& slug, const std::string& nom, const Json& chemin = nullptr) {
        return pont.appeler("sauvegarde_ouvrir", {{"slug", slug}, {"nom", nom}, {"chemin", chemin}});
    }
    // A failed open yields an empty id, so a later call on it fails instead of the test crashing
    // on a parse.
    static std::string id_de(const Reponse& r) { return r.succes ? Json::parse(r.corps).get<std::string>() : ""; }
    Reponse ajouter(const std::string& id, const std::string& nom, const std::string& octets) {
        return appeler_en_pieces(pont, "sauvegarde_ajouter", {{"id", id}, {"nom", nom}}, decoupe(octets));
    }
    Reponse fermer(const std::string& id) { return pont.appeler("sauvegarde_fermer", {{"id", id}}); }
    Reponse annuler(const std::string& id) { return pont.appeler("sauvegarde_annuler", {{"id", id}}); }
};

// The size and the modification time in nanoseconds of a file, taken before and after, to show a
// refused open did not write to or truncate an unfinished archive.
struct Trace {
    std::uintmax_t taille;
    std::int64_t modifie;
};
Trace trace(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // tv_sec * 1'000'000'000 + tv_nsec fits in an int64 for any current time, and keeps sub-second
    // writes distinguishable.
    return {static_cast<std::uintmax_t>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec};
}

TEST_F(SauvegardesConcurrentes, UneSeuleSessionParCheminFinal) {
    DossierTemporaire d;
    fs::create_directories(d / "sous");
    const auto final_ = d / "copie.zip";
    // The unfinished archive lives beside the final one under the same name plus ".partiel"; it is
    // renamed when the session is closed.
    const auto partiel = d / "copie.zip.partiel";
    const std::string contenu = octets_aleatoires(300'000, 5);
    auto premiere = ouvrir("acme", "x.zip", final_.string());
    ASSERT_TRUE(premiere.succes) << premiere.corps;
    auto id = id_de(premiere);
    ASSERT_EQ(ajouter(id, "a.bin", contenu).corps, chaine("a.bin"));
    // No chemin: Auto.zip goes into sauvegardes("acme"), and its unfinished file is that folder's
    // Auto.zip.partiel.
    auto automatique = ouvrir("acme", "Auto.zip");
    ASSERT_TRUE(automatique.succes) << automatique.corps;
    const auto dossier = sauvegardes("acme");
    const Trace avant = trace(partiel), avant_auto = trace(dossier / "Auto.zip.partiel");

    // The same final path, however it is spelled or built: refused, and
    // neither unfinished file is touched.
    struct Cas {
        std::string slug, nom;
        Json chemin;
    };
    // Every case names a final path already taken. Explicit paths with "." or "sous/.."
    // components, or with a doubled slash, resolve to copie.zip whatever the slug and name. A
    // blank chemin counts as none. "a c m e" and "A/uto.zip" are cleaned to acme and Auto.zip. The
    // last case gives Auto.zip's default location explicitly.
    const std::vector<Cas> cas = {
        {"acme", "x.zip", final_.string()},
        {"autre", "y.zip", (d / "." / "copie.zip").string()},
        {"acme", "x.zip", d.chemin().string() + "//copie.zip"},
        {"acme", "x.zip", (d / "sous" / ".." / "copie.zip").string()},
        {"acme", "Auto.zip", nullptr},
        {"acme", "Auto.zip", "  "},
        {"a c m e", "A/uto.zip", nullptr},
        {"x", "x.zip", (dossier / "Auto.zip").string()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.slug + " | " + c.nom + " | " + c.chemin.dump());
        EXPECT_EQ(ouvrir(c.slug, c.nom, c.chemin).corps, kDejaOuverte);
    }
    // Size and nanosecond mtime must both match, so the refusals neither truncated nor appended to
    // either partial file.
    const Trace apres = trace(partiel), apres_auto = trace(dossier / "Auto.zip.partiel");
    EXPECT_EQ(apres.taille, avant.taille);
    EXPECT_EQ(apres.modifie, avant.modifie);
    EXPECT_EQ(apres_auto.taille, avant_auto.taille);
    EXPECT_EQ(apres_auto.modifie, avant_auto.modifie);

    // Another path is free; the first session goes on and closes whole.
    auto autre = ouvrir("acme", "x.zip", (d / "autre.zip").string());
    ASSERT_TRUE(autre.succes) << autre.corps;
    ASSERT_EQ(pont.appeler("sauvegarde_texte", {{"id", id}, {"nom", "b.txt"}, {"contenu", "b"}}).corps,
              chaine("b.txt"));
    auto f = fermer(id);
    ASSERT_TRUE(f.succes) << f.corps;
    auto [statut, sortie] = unzip_t(final_);
    EXPECT_EQ(statut, 0) << sortie;
    auto lu = lire_archive(final_);
    // Two entries in order: a.bin, added before the refusals, then b.txt.
    ASSERT_EQ(lu["entrees"].size(), 2u);
    EXPECT_EQ(lu["entrees"][0]["sha256"], sha256(contenu));

    // Once closed or cancelled, the path is free again.
    auto encore = ouvrir("acme", "x.zip", final_.string());
    ASSERT_TRUE(encore.succes) << encore.corps;
    EXPECT_EQ(annuler(id_de(automatique)).corps, "null");
    auto auto2 = ouvrir("acme", "Auto.zip");
    ASSERT_TRUE(auto2.succes) << auto2.corps;
    // Closes the three sessions still open, so that none is left for the other tests.
    for (const auto& r : {encore, auto2, autre}) EXPECT_TRUE(fermer(id_de(r)).succes);
}

TEST_F(SauvegardesConcurrentes, OuverturesSimultaneesSurUnChemin) {
    // A double click: opens at once on one path give one session.
    DossierTemporaire d;
    const auto final_ = (d / "double.zip").string();
    constexpr int kFois = 8;
    std::vector<std::future<Reponse>> reponses;
    for (int i = 0; i < kFois; ++i)
        reponses.push_back(std::async(std::launch::async, [&] { return ouvrir("acme", "x.zip", final_); }));
    std::vector<std::string> ids;
    for (auto& r : reponses) {
        auto rep = r.get();
        if (rep.succes) ids.push_back(id_de(rep));
        else EXPECT_EQ(rep.corps, kDejaOuverte);
    }
    // Exactly one winner; each of the seven other opens must have received kDejaOuverte, not some
    // other error.
    ASSERT_EQ(ids.size(), 1u);
    ASSERT_TRUE(pont.appeler("sauvegarde_texte", {{"id", ids[0]}, {"nom", "t.txt"}, {"contenu", "t"}}).succes);
    ASSERT_TRUE(fermer(ids[0]).succes);
    auto [statut, sortie] = unzip_t(final_);
    EXPECT_EQ(statut, 0) << sortie;
}

// `claude_statut` timed, against a stand-in engine.
double statut_secondes(Pont& pont) {
    // Wall time of one round trip, including any time the command spends waiting for a free thread
    // in the program.
    auto debut = Horloge::now();
    auto r = pont.appeler("claude_statut");
    EXPECT_TRUE(r.succes) << r.corps;
    return std::chrono::duration<double>(Horloge::now() - debut).count();
}

// `n` statuses at once, each timed.
std::vector<double> statuts_ensemble(Pont& pont, int n) {
    std::vector<std::future<double>> f;
    // All n are started before any is waited on, so their timings overlap and show queueing if the
    // pool's threads are taken.
    for (int i = 0; i < n; ++i) f.push_back(std::async(std::launch::async, [&] { return statut_secondes(pont); }));
    std::vector<double> s;
    for (auto& x : f) s.push_back(x.get());
    return s;
}

TEST_F(SauvegardesConcurrentes, GrandeEntreeNeRetientPasLesAutresCommandes) {
    moteur(R"(echo '{"loggedIn":true,"email":"a@b.fr"}')");
    std::vector<double> repos;
    // Three idle timings, sorted, so that repos[1] is their median.
    for (int i = 0; i < 3; ++i) repos.push_back(statut_secondes(pont));
    std::sort(repos.begin(), repos.end());

    auto id = id_de(ouvrir("acme", "Gros.zip"));
    auto id2 = id_de(ouvrir("acme", "Petit.zip"));
    ASSERT_FALSE(id.empty());
    ASSERT_FALSE(id2.empty());

    // A large entry of incompressible bytes, compressed as it comes, until
    // the test has seen what it wants (or half a minute has passed).
    std::vector<Octets> motifs;
    // Four distinct random pieces, with seeds 100 to 103, cycled by the feeder below. The entry's
    // body then goes on for as long as the test needs without new bytes being generated per piece.
    for (unsigned g = 0; g < 4; ++g) {
        auto s = octets_aleatoires(kTaillePiece, 100 + g);
        motifs.emplace_back(s.begin(), s.end());
    }
    std::atomic<bool> assez{false};
    const auto limite = Horloge::now() + 30s;
    std::size_t donnees = 0;
    // The body queue holds kPiecesEnAttente pieces, so the feeder advances only as fast as the
    // entry consumes them.
    auto corps = std::make_shared<CorpsEnPieces>(kPiecesEnAttente);
    // Returning nullopt ends the body. The feeder stops once assez is set, or after 30 seconds so
    // that a stuck entry cannot hold the test forever; donnees counts what was sent, for the
    // printed size.
    Alimentation alimentation(corps, [&, k = std::size_t{0}]() mutable -> std::optional<Octets> {
        if (assez || Horloge::now() > limite) return std::nullopt;
        donnees += kTaillePiece;
        return motifs[k++ % motifs.size()];
    });
    auto entree = std::async(std::launch::async, [&] {
        return pont.appeler("sauvegarde_ajouter", Requete(true, {{"id", id}, {"nom", "gros.bin"}}, corps));
    });
    while (alimentation.fournies() < 24 && Horloge::now() < limite) std::this_thread::sleep_for(10ms);
    const auto en_cours = [&] { return entree.wait_for(0s) != std::future_status::ready; };

    // As many statuses at once as the task pool has threads, while the
    // entry is compressed...
    auto pendant = statuts_ensemble(pont, 4);
    // The entry is still running when the four statuses have returned, so they did not queue
    // behind it.
    EXPECT_TRUE(en_cours()) << "the statuses waited for the entry";

    // ...and while a dozen backup commands wait behind it.
    std::vector<std::future<Reponse>> file;
    // Odd i goes to the large entry's session, even i to Petit.zip's. That is why Petit.zip must
    // end up with t0, t2, t4, t6 and t8.
    for (int i = 0; i < 10; ++i)
        file.push_back(std::async(std::launch::async, [&, i] {
            return pont.appeler("sauvegarde_texte",
                                {{"id", i % 2 ? id : id2}, {"nom", "t" + std::to_string(i) + ".txt"}, {"contenu", "x"}});
        }));
    file.push_back(std::async(std::launch::async, [&] { return ouvrir("acme", "Troisieme.zip"); }));
    file.push_back(std::async(std::launch::async, [&] { return annuler("inconnue"); }));
    // Gives the twelve backup commands time to reach the program and wait.
    std::this_thread::sleep_for(200ms);
    auto derriere = statuts_ensemble(pont, 4);
    EXPECT_TRUE(en_cours()) << "the statuses waited for the entry";
    // Every backup command, whether on the busy session, another session, an open or a cancel, is
    // still waiting behind the running entry.
    for (auto& f : file) EXPECT_NE(f.wait_for(0s), std::future_status::ready) << "a backup command overtook the entry";

    assez = true;
    // Ends the body and waits for the feeder, so the entry can finish and the queued commands can
    // go through.
    alimentation.attendre();
    auto r = entree.get();
    EXPECT_EQ(r.corps, chaine("gros.bin"));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(file[i].get().corps, chaine("t" + std::to_string(i) + ".txt"));
    auto troisieme = file[10].get();
    ASSERT_TRUE(troisieme.succes) << troisieme.corps;
    // Cancelling an unknown id replies "null" rather than failing.
    EXPECT_EQ(file[11].get().corps, "null");

    // Worst of the eight timed statuses, the four during the entry and the four with backup
    // commands queued.
    const double pire = std::max(*std::max_element(pendant.begin(), pendant.end()),
                                 *std::max_element(derriere.begin(), derriere.end()));
    std::printf("claude_statut: idle %.3f s (median of 3); during a %zu MiB entry, worst of 8: %.3f s\n", repos[1],
                donnees >> 20, pire);
    // Loose: a loaded machine, and four at once.
    EXPECT_LT(pire, std::max(5.0, 20 * repos[1]));

    EXPECT_TRUE(fermer(id_de(troisieme)).succes);
    for (const auto& s : {id, id2}) {
        auto f = fermer(s);
        ASSERT_TRUE(f.succes) << f.corps;
        // A successful close replies with JSON whose "chemin" is the final archive, which unzip
        // then tests.
        auto chemin = Json::parse(f.corps)["chemin"].get<std::string>();
        auto [statut, sortie] = unzip_t(chemin);
        EXPECT_EQ(statut, 0) << sortie;
    }
    auto petit = lire_archive(sauvegardes("acme") / "Petit.zip");
    std::set<std::string> noms;
    for (const auto& e : petit["entrees"]) noms.insert(e["nom"].get<std::string>());
    EXPECT_EQ(noms, (std::set<std::string>{"t0.txt", "t2.txt", "t4.txt", "t6.txt", "t8.txt"}));
}

}  // namespace
}  // namespace velquin::test
