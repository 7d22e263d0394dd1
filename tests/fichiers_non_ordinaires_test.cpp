// Paths the page names that lead to a FIFO, a device or a socket: every
// command answers at once with a text instead of blocking on open or read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "espace.hpp"
#include "lib/systeme/ouverture.hpp"
#include "sans_blocage.hpp"
#include "support.hpp"
#include "fabrique_zip.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;
using test::creer_tube;
using test::sans_blocage;

const std::string kSpecial = kPasFichierOrdinaire;

struct Cas {
    const char* commande;
    std::string tube;  // relative to the home folder
    std::function<Reponse(test::Espace&, const fs::path& tube)> appel;
    std::string attendu;  // the whole answer: error text, or JSON on success
};

TEST(FichiersSpeciaux, AucuneCommandeNeBloqueSurUnTube) {
    const std::string brand = "Documents/Pelmora/marques/M/";
    const Cas cas[] = {
        {"lire_fichier", "t/tube",
         [](test::Espace& e, const fs::path& t) { return e.appeler("lire_fichier", {{"chemin", t.string()}}); },
         kSpecial},
        {"ecrire_fichier", "t/tube",
         [](test::Espace& e, const fs::path& t) {
             return e.appeler("ecrire_fichier", {{"chemin", t.string()}, {"base64", "QUJD"}});
         },
         kSpecial},
        {"ajouter_images", "t/photo.png",
         [](test::Espace& e, const fs::path& t) {
             return e.appeler("ajouter_images", {{"marque", "M"}, {"chemins", {t.string()}}});
         },
         kSpecial},
        {"ecrire_upload", brand + "uploads/photo.png",
         [](test::Espace& e, const fs::path&) {
             return e.pont.appeler_brut("ecrire_upload", Octets{1, 2, 3}, {{"marque", "M"}, {"nom", "photo.png"}});
         },
         kSpecial},
        {"skill_importer", "t/style.zip",
         [](test::Espace& e, const fs::path& t) {
             return e.appeler("skill_importer", {{"marque", "M"}, {"chemin", t.string()}});
         },
         kSpecial},
        {"skill_importer (destination)", brand + ".claude/skills/s/f.txt",
         [](test::Espace& e, const fs::path&) {
             auto zip = e.home / "s.zip";
             test::ecrire_tout(zip, test::archive_zip({{"s/SKILL.md", "x"}, {"s/f.txt", "f"}}));
             return e.appeler("skill_importer", {{"marque", "M"}, {"chemin", zip.string()}});
         },
         kSpecial},
        {"skill_lire", brand + ".claude/skills/s/SKILL.md",
         [](test::Espace& e, const fs::path&) { return e.appeler("skill_lire", {{"marque", "M"}, {"nom", "s"}}); },
         kSpecial},
        {"skills", brand + ".claude/skills/s/SKILL.md",
         [](test::Espace& e, const fs::path&) { return e.appeler("skills", {{"marque", "M"}}); }, "[]"},
        {"marques", brand + "marque.json", [](test::Espace& e, const fs::path&) { return e.appeler("marques"); },
         "[]"},
        {"sauvegarde_ouvrir", "t/copie.zip.partiel",
         [](test::Espace& e, const fs::path& t) {
             auto choisi = t.parent_path() / "copie.zip";
             return e.appeler("sauvegarde_ouvrir", {{"slug", "s"}, {"nom", "x.zip"}, {"chemin", choisi.string()}});
         },
         "Impossible d'écrire la sauvegarde : " + kSpecial},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.commande);
        test::Espace e;
        auto tube = e.home / c.tube;
        creer_tube(tube);
        auto r = sans_blocage(tube, [&] { return c.appel(e, tube); });
        EXPECT_EQ(r.corps, c.attendu);
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(tube))) << "the FIFO is left where it was";
    }
}

TEST(FichiersSpeciaux, ImportArreteApresLesEntreesPrecedentes) {
    test::Espace e;
    auto skills = e.marques() / "M/.claude/skills";
    creer_tube(skills / "s/b.txt");
    auto zip = e.home / "s.zip";
    test::ecrire_tout(zip, test::archive_zip({{"s/SKILL.md", "x"}, {"s/a.txt", "a"}, {"s/b.txt", "b"}, {"s/c.txt", "c"}}));
    auto r = sans_blocage(skills / "s/b.txt",
                          [&] { return e.appeler("skill_importer", {{"marque", "M"}, {"chemin", zip.string()}}); });
    EXPECT_EQ(r.corps, kSpecial);
    EXPECT_EQ(test::lire_tout(skills / "s/a.txt"), "a");
    EXPECT_FALSE(fs::exists(skills / "s/c.txt"));
}

// A FIFO with a reader opens for writing at once: the kind must still be
// judged on the descriptor, and nothing goes down the pipe.
TEST(FichiersSpeciaux, TubeAvecLecteurRienEcrit) {
    test::Espace e;
    auto tube = e.home / "tube";
    creer_tube(tube);
    int lecteur = ::open(tube.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(lecteur, 0);
    auto r = sans_blocage(tube, [&] {
        return e.appeler("ecrire_fichier", {{"chemin", tube.string()}, {"base64", "QUJD"}});
    });
    EXPECT_EQ(r.corps, kSpecial);
    char c;
    EXPECT_LE(::read(lecteur, &c, 1), 0) << "no byte in the pipe";
    ::close(lecteur);
}

TEST(FichiersSpeciaux, PeripheriquesEtSockets) {
    test::Espace e;
    auto socket_unix = e.home / "sock";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    std::strncpy(adresse.sun_path, socket_unix.c_str(), sizeof adresse.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
    ::listen(s, 1);

    for (const std::string& chemin : {std::string("/dev/zero"), std::string("/dev/null"), socket_unix.string()}) {
        SCOPED_TRACE(chemin);
        EXPECT_EQ(e.appeler("lire_fichier", {{"chemin", chemin}}).corps, kSpecial);
        EXPECT_EQ(e.appeler("ecrire_fichier", {{"chemin", chemin}, {"base64", "QUJD"}}).corps, kSpecial);
        EXPECT_EQ(e.appeler("skill_importer", {{"marque", "M"}, {"chemin", chemin}}).corps, kSpecial);
        EXPECT_EQ(e.appeler("ajouter_images", {{"marque", "M"}, {"chemins", {chemin}}}).corps, kSpecial);
    }
    ::close(s);
    EXPECT_TRUE(fs::is_empty(e.marques() / "M/uploads"));
}

TEST(OuvrirFichierOrdinaire, DossiersEtDrapeaux) {
    test::DossierTemporaire d;
    EXPECT_EQ(ouvrir_fichier_ordinaire(d.chemin(), O_RDONLY).texte_erreur(), "Is a directory (os error 21)");
    EXPECT_TRUE(ouvrir_fichier_ordinaire(d.chemin(), O_RDONLY, 0, Attendu::fichier_ou_dossier));

    test::ecrire_tout(d / "f", "contenu");
    auto fd = ouvrir_fichier_ordinaire(d / "f", O_RDWR | O_TRUNC);
    ASSERT_TRUE(fd) << fd.texte_erreur();
    EXPECT_EQ(::fcntl(fd->get(), F_GETFL) & O_NONBLOCK, 0) << "blocking again once judged";
    EXPECT_NE(::fcntl(fd->get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(fs::file_size(d / "f"), 0u);

    // A path that names a FIFO is never truncated nor waited on, whatever the flags.
    creer_tube(d / "t");
    for (int drapeaux : {O_RDONLY, O_WRONLY | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC})
        EXPECT_EQ(ouvrir_fichier_ordinaire(d / "t", drapeaux).texte_erreur(), kSpecial) << drapeaux;
    EXPECT_EQ(ouvrir_fichier_ordinaire(d / "absent", O_RDONLY).texte_erreur(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velquin
