// File, time, log and search-path commands through the bridge.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "lib/fichiers/chemins.hpp"
#include "lib/fichiers/fichiers.hpp"
#include "support.hpp"
#include "lib/texte/base64.hpp"

namespace velquin {
namespace {

using test::DossierTemporaire;
using test::Pont;
using test::Variable;

TEST(LireFichier, TailleLimiteVideEtErreurs) {
    DossierTemporaire d;
    Pont pont;
    {
        std::ofstream f(d / "juste", std::ios::binary);
        std::string bloc(kTailleMaxLecture, 'a');
        f << bloc;
    }
    auto r = pont.appeler("lire_fichier", {{"chemin", (d / "juste").string()}});
    ASSERT_TRUE(r.succes);
    EXPECT_EQ(r.corps.size(), 2 + kTailleMaxLecture / 3 * 4);

    std::filesystem::copy_file(d / "juste", d / "trop");
    { std::ofstream(d / "trop", std::ios::app) << 'b'; }
    r = pont.appeler("lire_fichier", {{"chemin", (d / "trop").string()}});
    EXPECT_FALSE(r.succes);
    EXPECT_EQ(r.corps, "Fichier trop lourd (15 Mo maximum).");

    test::ecrire_tout(d / "vide", "");
    EXPECT_EQ(pont.appeler("lire_fichier", {{"chemin", (d / "vide").string()}}).corps, "\"\"");

    EXPECT_EQ(pont.appeler("lire_fichier", {{"chemin", (d / "absent").string()}}).corps,
              "No such file or directory (os error 2)");
    EXPECT_EQ(pont.appeler("lire_fichier", {{"chemin", d.chemin().string()}}).corps, "Is a directory (os error 21)");
    EXPECT_EQ(pont.appeler("lire_fichier", {{"chemin", std::string("a\0b", 3)}}).corps,
              "file name contained an unexpected NUL byte");
}

TEST(LireFichier, FichierSansTailleConnueBorne) {
    // /dev/zero reports no size: the read stops past the bound.
    Pont pont;
    EXPECT_EQ(pont.appeler("lire_fichier", {{"chemin", "/dev/zero"}}).corps, "Fichier trop lourd (15 Mo maximum).");
}

TEST(EcrireFichier, DecodeStrictAvantToutFichier) {
    DossierTemporaire d;
    Pont pont;
    auto cible = d / "sortie.bin";
    test::ecrire_tout(cible, "ancien");

    struct Cas {
        const char* base64;
        const char* erreur;
    } cas[] = {
        {"QQ", "Invalid padding"},
        {"QQ=", "Invalid padding"},
        {"QUJD=", "Invalid padding"},
        {"QUJDR", "Invalid input length: 5"},
        {"QR==", "Invalid last symbol 82, offset 1."},
        {"QUI=x", "Invalid symbol 61, offset 3."},
        {"QU I=", "Invalid symbol 32, offset 2."},
        {"QUJD\n", "Invalid symbol 10, offset 4."},
        {"-_8=", "Invalid symbol 45, offset 0."},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.base64);
        auto r = pont.appeler("ecrire_fichier", {{"chemin", cible.string()}, {"base64", c.base64}});
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.corps, c.erreur);
        EXPECT_EQ(test::lire_tout(cible), "ancien");
    }

    auto r = pont.appeler("ecrire_fichier", {{"base64", "QUJD"}, {"chemin", cible.string()}});
    EXPECT_TRUE(r.succes);
    EXPECT_EQ(r.corps, "null");
    EXPECT_EQ(test::lire_tout(cible), "ABC");

    EXPECT_EQ(pont.appeler("ecrire_fichier", {{"chemin", cible.string()}, {"base64", ""}}).corps, "null");
    EXPECT_EQ(std::filesystem::file_size(cible), 0u);

    r = pont.appeler("ecrire_fichier", {{"chemin", (d / "pas" / "la").string()}, {"base64", "QQ=="}});
    EXPECT_EQ(r.corps, "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(d / "pas"));

    // The path is pulled before the base64.
    EXPECT_EQ(pont.appeler("ecrire_fichier", Json::object()).corps,
              "invalid args `chemin` for command `ecrire_fichier`: command ecrire_fichier missing required key chemin");
}

TEST(Base64, AllerRetourAvecCoreutils) {
    DossierTemporaire d;
    std::mt19937 alea(42);
    for (std::size_t taille : {0u, 1u, 2u, 3u, 4u, 57u, 1000u, 65537u}) {
        SCOPED_TRACE(taille);
        std::string octets(taille, '\0');
        for (auto& c : octets) c = static_cast<char>(alea());
        test::ecrire_tout(d / "donnees", octets);
        auto [code, sortie] = test::shell("base64 -w0 '" + (d / "donnees").string() + "'");
        ASSERT_EQ(code, 0);
        EXPECT_EQ(base64_encoder(octets), sortie);
        auto retour = base64_decoder(sortie);
        ASSERT_TRUE(retour.ok());
        EXPECT_EQ(std::string(retour->begin(), retour->end()), octets);
    }
}

TEST(Maintenant, SecondesEntieres) {
    Pont pont;
    auto avant = static_cast<std::uint64_t>(::time(nullptr));
    auto r = pont.appeler("maintenant");
    auto apres = static_cast<std::uint64_t>(::time(nullptr));
    auto valeur = Json::parse(r.corps).get<std::uint64_t>();
    EXPECT_GE(valeur, avant);
    EXPECT_LE(valeur, apres);
}

TEST(JournalErreur, EnregistrementsEtLimite) {
    DossierTemporaire d;
    Variable home("HOME", d.chemin().string());
    Pont pont;
    // 7999 ASCII letters then characters outside the BMP: each counts as one.
    std::string texte(7999, 'a');
    for (int i = 0; i < 2001; ++i) texte += "\xF0\x9F\x98\x80";
    EXPECT_EQ(pont.appeler("journal_erreur", {{"texte", texte}}).corps, "null");
    EXPECT_EQ(pont.appeler("journal_erreur", {{"texte", "erreur · x\npile\n"}}).corps, "null");

    auto log = test::lire_tout(d / "Documents" / "Pelmora" / "erreurs.log");
    auto premier = log.substr(0, log.find('\n') + 1);
    ASSERT_EQ(premier.front(), '[');
    auto corps = premier.substr(premier.find("] ") + 2);
    EXPECT_EQ(corps, std::string(7999, 'a') + "\xF0\x9F\x98\x80\n");
    EXPECT_TRUE(log.ends_with("] erreur · x\npile\n\n"));
}

TEST(JournalErreur, DossierImpossibleRienEcrit) {
    DossierTemporaire d;
    test::ecrire_tout(d / "Documents", "un fichier, pas un dossier");
    Variable home("HOME", d.chemin().string());
    Pont pont;
    EXPECT_EQ(pont.appeler("journal_erreur", {{"texte", "x"}}).corps, "null");
    EXPECT_EQ(pont.appeler("journal_erreur", {{"texte", 3}}).corps,
              "invalid args `texte` for command `journal_erreur`: invalid type: integer `3`, expected a string");
}

TEST(Chemins, CheminEtenduEtDossierBase) {
    const std::string systeme = ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    {
        Variable home("HOME", "/maison");
        Variable path("PATH", std::nullopt);
        EXPECT_EQ(chemin_etendu(), "/maison/.local/bin:/maison/.cargo/bin:/maison/.npm-global/bin" + systeme);
        EXPECT_EQ(dossier_base(), "/maison/Documents/Pelmora");
    }
    {
        Variable home("HOME", "/maison");
        Variable path("PATH", "");
        EXPECT_TRUE(chemin_etendu().ends_with("/sbin:"));
    }
    {
        Variable home("HOME", "/maison");
        Variable path("PATH", "/a:/b\xff");
        EXPECT_TRUE(chemin_etendu().ends_with("/sbin"));
    }
    {
        Variable home("HOME", "/m\xffn");
        Variable path("PATH", "/x");
        EXPECT_EQ(chemin_etendu(), "/m\xEF\xBF\xBDn/.local/bin:/m\xEF\xBF\xBDn/.cargo/bin:/m\xEF\xBF\xBDn/.npm-global/bin" +
                                       systeme + ":/x");
    }
}

TEST(Chemins, SansDossierPersonnel) {
    // HOME empty and no account entry: run in a child with an unknown uid.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to take an unknown uid";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", "", 1);
        ::unsetenv("PATH");
        if (::setuid(54321) != 0) ::_exit(3);
        bool ok = dossier_base() == "Pelmora" &&
                  chemin_etendu() == ".local/bin:.cargo/bin:.npm-global/bin:/opt/homebrew/bin:/usr/local/bin:/usr/"
                                     "bin:/bin:/usr/sbin:/sbin";
        ::_exit(ok ? 0 : 1);
    }
    int statut = 0;
    ::waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut));
    EXPECT_EQ(WEXITSTATUS(statut), 0);
}

}  // namespace
}  // namespace velquin
