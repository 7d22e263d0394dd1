// Listing and pruning an enterprise's backups folder through the bridge.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "espace.hpp"
#include "support.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;

class SauvegardesLocales : public test::EspaceTest {
protected:
    // The enterprise folder the tests fill; the commands reach it through the slug "acme".
    fs::path acme = sauvegardes("acme");

    // Created before each test so the commands find an existing, empty folder unless a test adds
    // files.
    void SetUp() override { fs::create_directories(acme); }

    // A file of `taille` bytes modified at `date` seconds since 1970.
    void fichier(const std::string& nom, long long date, std::size_t taille = 3) {
        test::ecrire_tout(acme / nom, std::string(taille, 'x'));
        // Access and modification times are both set to `date` with zero nanoseconds; a negative
        // `date` gives a time before 1970.
        timespec t[2] = {{date, 0}, {date, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (acme / nom).c_str(), t, 0), 0);
    }

    // The names answered, in order.
    std::vector<std::string> noms(const std::string& slug = "acme") {
        // Fails the test and shows the body when the command does not succeed; on success the body
        // is a JSON array whose records each carry a "nom" key.
        auto r = pont.appeler("sauvegardes_locales", {{"slug", slug}});
        EXPECT_TRUE(r.succes) << r.corps;
        std::vector<std::string> n;
        for (const auto& e : Json::parse(r.corps)) n.push_back(e["nom"]);
        return n;
    }

    // Asks the bridge to delete the older archives whose name starts with `prefixe`; the body is
    // the deleted count as text, or an error message.
    Reponse ranger(const std::string& prefixe, std::size_t garder, const std::string& slug = "acme") {
        return pont.appeler("sauvegarde_ranger", {{"slug", slug}, {"prefixe", prefixe}, {"garder", garder}});
    }

    // Newest first: Manuelle.zip (4000), Auto-2.zip (3000, 10 bytes), Auto-3.zip (2000),
    // Auto-1.zip (1000), plus Auto-4.zip.partiel, which is the newest but never appears in a
    // listing.
    void dossier_exemple() {
        fichier("Auto-1.zip", 1000);
        fichier("Auto-2.zip", 3000, 10);
        fichier("Auto-3.zip", 2000);
        fichier("Manuelle.zip", 4000);
        fichier("Auto-4.zip.partiel", 5000);
    }
};

TEST_F(SauvegardesLocales, PlusRecentesDAbord) {
    dossier_exemple();
    // The upper-case extension is listed, while notes.txt and the file dated -10 are not, as the
    // expected names show.
    fichier("SAUVEGARDE.ZIP", 1500);
    fichier("notes.txt", 9000);
    fichier("avant-1970.zip", -10);
    fichier("fraction.zip", 2500);
    // At 2500 s plus 999999999 ns it still sorts below Auto-2.zip at 3000 and above Auto-3.zip at
    // 2000.
    timespec t[2] = {{2500, 999'999'999}, {2500, 999'999'999}};
    ::utimensat(AT_FDCWD, (acme / "fraction.zip").c_str(), t, 0);

    EXPECT_EQ(noms(), (std::vector<std::string>{"Manuelle.zip", "Auto-2.zip", "fraction.zip", "Auto-3.zip",
                                                "SAUVEGARDE.ZIP", "Auto-1.zip"}));
    // A slug with spaces, punctuation and a slash still reaches acme's folder, since Auto-2.zip's
    // path is found in this answer.
    auto r = pont.appeler("sauvegardes_locales", {{"slug", "a c!m/e"}});
    // Keys in the record's order, compact.
    auto second = R"(},{"nom":"Auto-2.zip","chemin":")" + (acme / "Auto-2.zip").string() +
                  R"(","taille":10,"date":3000},{)";
    // Framed by "}," and ",{", the record must be neither first nor last, and its date is whole
    // seconds.
    EXPECT_NE(r.corps.find(second), std::string::npos) << r.corps;
    EXPECT_EQ(r.corps.front(), '[');
}

TEST_F(SauvegardesLocales, MemeSecondeGardeLOrdreDuDossier) {
    // Twenty archives share one second, so only the tie rule decides their order.
    for (int i = 0; i < 20; ++i) fichier("s" + std::to_string(i) + ".zip", 7000);
    fichier("plus-recente.zip", 7001);
    std::vector<std::string> ordre_dossier;
    // The order the folder itself yields, leaving out the newer file that must come first.
    for (const auto& e : fs::directory_iterator(acme))
        if (e.path().filename() != "plus-recente.zip") ordre_dossier.push_back(e.path().filename());
    auto n = noms();
    ASSERT_EQ(n.size(), 21u);
    EXPECT_EQ(n[0], "plus-recente.zip");
    // Ties keep the folder's order rather than being sorted by name.
    EXPECT_EQ(std::vector<std::string>(n.begin() + 1, n.end()), ordre_dossier);
}

TEST_F(SauvegardesLocales, DossierAbsentOuInvalide) {
    // A slug with no folder lists nothing and prunes nothing, without error.
    EXPECT_EQ(pont.appeler("sauvegardes_locales", {{"slug", "jamais"}}).corps, "[]");
    EXPECT_EQ(ranger("Auto-", 1, "jamais").corps, "0");
    // Neither call creates the missing folder.
    EXPECT_FALSE(fs::exists(acme.parent_path() / "jamais"));
    EXPECT_EQ(pont.appeler("sauvegardes_locales", {{"slug", "é/."}}).corps, "Entreprise invalide");
    EXPECT_EQ(ranger("Auto-", 1, "é/.").corps, "Entreprise invalide");
    // The prefix is checked first, before the slug.
    EXPECT_EQ(ranger("Aut", 1, "é/.").corps, "Préfixe trop court");
}

TEST_F(SauvegardesLocales, RangerGardeLesPlusRecentesDuPrefixe) {
    struct Cas {
        std::string prefixe;
        std::size_t garder;
        std::string reponse;
        std::vector<std::string> restent;
    };
    // With Auto- and garder 1, the matches by date are Auto-2, Auto-3, Auto-1, so two are deleted.
    // garder 0 still keeps Auto-2, the prefix is case-sensitive, three bytes are too short, and a
    // lone match is never deleted.
    const std::vector<Cas> cas = {
        {"Auto-", 1, "2", {"Manuelle.zip", "Auto-2.zip"}},
        {"Auto-", 0, "2", {"Manuelle.zip", "Auto-2.zip"}},
        {"Auto-", 2, "1", {"Manuelle.zip", "Auto-2.zip", "Auto-3.zip"}},
        {"Auto-", 3, "0", {"Manuelle.zip", "Auto-2.zip", "Auto-3.zip", "Auto-1.zip"}},
        {"auto-", 1, "0", {"Manuelle.zip", "Auto-2.zip", "Auto-3.zip", "Auto-1.zip"}},
        {"Aut", 1, "Préfixe trop court", {"Manuelle.zip", "Auto-2.zip", "Auto-3.zip", "Auto-1.zip"}},
        {"Auto-1.zip", 0, "0", {"Manuelle.zip", "Auto-2.zip", "Auto-3.zip", "Auto-1.zip"}},
    };
    for (const auto& c : cas) {
        // Names the failing case in the report, since all cases share one test.
        SCOPED_TRACE(c.prefixe + " " + std::to_string(c.garder));
        // Each case starts from the same five files, as earlier cases deleted some.
        for (const auto& e : fs::directory_iterator(acme)) fs::remove(e.path());
        dossier_exemple();
        EXPECT_EQ(ranger(c.prefixe, c.garder).corps, c.reponse);
        EXPECT_EQ(noms(), c.restent);
        // The partial file starts with Auto- and is the newest, yet survives every case.
        EXPECT_TRUE(fs::exists(acme / "Auto-4.zip.partiel"));
    }
}

TEST_F(SauvegardesLocales, PrefixeEnOctetsEtSuppressionRatee) {
    // "éé" is two letters but four bytes in UTF-8, while the three-byte "Aut" is refused, so the
    // length is counted in bytes.
    fichier("éé-1.zip", 100);
    fichier("éé-2.zip", 200);
    fichier("éé-3.zip", 300);
    // A folder with an archive's name cannot be deleted as a file: not counted.
    fs::create_directory(acme / "éé-0.zip");
    // Dated 50 so the folder is the oldest match and falls among those to delete.
    timespec t[2] = {{50, 0}, {50, 0}};
    ::utimensat(AT_FDCWD, (acme / "éé-0.zip").c_str(), t, 0);

    // Three older matches: two files deleted and the folder left, so the answer is 2 and the
    // folder is still listed.
    EXPECT_EQ(ranger("éé", 1).corps, "2");
    EXPECT_EQ(noms(), (std::vector<std::string>{"éé-3.zip", "éé-0.zip"}));
}

TEST_F(SauvegardesLocales, NomsQuiNeSontPasUtf8) {
    // The byte 0xff never occurs in valid UTF-8.
    fichier("\xff-1.zip", 100);
    fichier("\xff-2.zip", 200);
    auto r = pont.appeler("sauvegardes_locales", {{"slug", "acme"}});
    // The listing shows the byte as the replacement character U+FFFD, in both the name and the
    // path.
    EXPECT_NE(r.corps.find("\"nom\":\"\xEF\xBF\xBD-2.zip\",\"chemin\":\"" + acme.string() + "/\xEF\xBF\xBD-2.zip\""),
              std::string::npos)
        << r.corps;
    // Pruning matches the name as listed and deletes the real file.
    EXPECT_EQ(ranger("\xEF\xBF\xBD-", 1).corps, "1");
    // The older file is removed under its real byte name; the newer one stays.
    EXPECT_FALSE(fs::exists(acme / "\xff-1.zip"));
    EXPECT_TRUE(fs::exists(acme / "\xff-2.zip"));
}

TEST_F(SauvegardesLocales, ArgumentsDuPont) {
    // -1 cannot be read as a count, so the bridge rejects the arguments.
    auto r = pont.appeler("sauvegarde_ranger", {{"slug", "acme"}, {"prefixe", "Auto-"}, {"garder", -1}});
    EXPECT_FALSE(r.succes);
    // rfind at position 0 only checks that the body starts with this text; the rest of the message
    // is not fixed here.
    EXPECT_EQ(r.corps.rfind("invalid args `garder` for command `sauvegarde_ranger`: ", 0), 0u) << r.corps;
    // With no slug at all, the message names the missing key.
    EXPECT_EQ(pont.appeler("sauvegardes_locales", Json::object()).corps,
              "invalid args `slug` for command `sauvegardes_locales`: command sauvegardes_locales missing required key "
              "slug");
}

}  // namespace
}  // namespace velquin
