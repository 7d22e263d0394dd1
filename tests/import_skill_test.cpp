// Importing post styles from zip archives, hostile ones included.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "espace.hpp"
#include "lib/marques/import_skill.hpp"
#include "lib/marques/limites_import.hpp"
#include "lib/systeme/ouverture.hpp"
#include "sans_blocage.hpp"
#include "support.hpp"
#include "fabrique_zip.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;
using test::archive_zip;
using test::chaine;
using test::kNomSkill;
using test::EntreeTest;
using test::lire_tout;

struct Import : test::Espace {
    fs::path skills() const { return marques() / "M/.claude/skills"; }
    fs::path archive(const std::string& nom, const std::vector<EntreeTest>& entrees) {
        auto p = home / nom;
        test::ecrire_tout(p, archive_zip(entrees));
        return p;
    }
    Reponse importer(const fs::path& p) { return appeler("skill_importer", {{"marque", "M"}, {"chemin", p.string()}}); }
};

std::string resume(const std::string& contenu) {
    return std::to_string(contenu.size()) + " octets #" + std::to_string(std::hash<std::string>{}(contenu));
}

// Every regular file under a folder, relative, with its contents.
std::map<std::string, std::string> fichiers(const fs::path& dossier) {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(dossier))
        if (e.is_regular_file()) {
            auto contenu = lire_tout(e.path());
            // Long contents are compared by size and hash to keep failures readable.
            if (contenu.size() > 100) contenu = resume(contenu);
            m[fs::relative(e.path(), dossier).string()] = contenu;
        }
    return m;
}

TEST(CheminSur, Cas) {
    using V = std::vector<std::string>;
    EXPECT_EQ(chemin_sur("a/b/c.txt"), (V{"a", "b", "c.txt"}));
    EXPECT_EQ(chemin_sur("./a//b/../c"), (V{"a", "c"}));
    EXPECT_EQ(chemin_sur("a\\b\\"), (V{"a", "b"}));
    EXPECT_EQ(chemin_sur("a/.."), V{});
    for (std::string mauvais : std::vector<std::string>{"../x", "a/../../x", "/etc/passwd", "\\x", "C:/x", "c:x", std::string("a\0b", 3)})
        EXPECT_FALSE(chemin_sur(mauvais)) << mauvais;
}

TEST(SkillImporter, MethodesEtDossierDuStyleSeulement) {
    Import e;
    std::string gros(300000, 'z');
    auto p = e.archive("styles.zip", {{"a/", "", 0},
                                      {"a/autre.txt", "hors du style"},
                                      {"a/b/", "", 0},
                                      {"a/b/SKILL.md", "description: B", 0},
                                      {"a/b/ref/deflate.txt", "deflate " + gros, 8},
                                      {"a/b/ref/zstd.txt", "zstd " + gros, 93},
                                      {"a/b/caf\x82.txt", "cp437", 0, 0},
                                      {"a/b/\xff.txt", "nom UTF-8 invalide", 0},
                                      {"a/b/vide/", "", 0}});
    for (int fois = 0; fois < 2; ++fois) {
        auto r = e.importer(p);
        ASSERT_TRUE(r.succes) << r.corps;
        EXPECT_EQ(r.corps, chaine("b"));
    }
    EXPECT_EQ(fichiers(e.skills()), (std::map<std::string, std::string>{{"b/SKILL.md", "description: B"},
                                                                         {"b/ref/deflate.txt", resume("deflate " + gros)},
                                                                         {"b/ref/zstd.txt", resume("zstd " + gros)},
                                                                         {"b/café.txt", "cp437"}}));
    EXPECT_TRUE(fs::is_directory(e.skills() / "b/vide"));
    EXPECT_EQ(e.appeler("skills", {{"marque", "M"}}).corps, R"([{"nom":"b","description":"B"}])");
}

TEST(SkillImporter, NomDuStyleDepuisLArchive) {
    Import e;
    auto r = e.importer(e.archive("promo.zip", {{"SKILL.md", "racine"}}));
    EXPECT_EQ(r.corps, chaine("promo"));
    EXPECT_EQ(lire_tout(e.skills() / "promo/SKILL.md"), "racine");
    EXPECT_EQ(e.importer(e.archive("ma promo.zip", {{"SKILL.md", "x"}})).corps, kNomSkill);
    EXPECT_EQ(e.importer(e.archive("p.zip", {{"mon style/SKILL.md", "x"}})).corps, kNomSkill);
    EXPECT_FALSE(fs::exists(e.skills() / "ma promo"));
    // The first "SKILL.md" entry decides, even one with a prefix in its name.
    EXPECT_EQ(e.importer(e.archive("q.zip", {{"x/lisez.txt", "a"}, {"s/monSKILL.md", "b"}, {"t/SKILL.md", "c"}})).corps,
              chaine("mon"));
}

TEST(SkillImporter, ErreursDOuverture) {
    Import e;
    EXPECT_EQ(e.importer(e.home / "absent.zip").corps, "No such file or directory (os error 2)");
    auto valide = e.archive("valide.zip", {{"SKILL.md", "x"}});
    EXPECT_EQ(e.importer(valide.string() + std::string("\0x", 2)).corps, "file name contained an unexpected NUL byte");
    test::ecrire_tout(e.home / "texte.zip", "ceci n'est pas une archive");
    EXPECT_EQ(e.importer(e.home / "texte.zip").corps, "Ce fichier n'est pas un .zip valide.");
    EXPECT_EQ(e.importer(e.home.chemin()).corps, "Ce fichier n'est pas un .zip valide.");
    auto coupe = archive_zip({{"SKILL.md", "x"}});
    test::ecrire_tout(e.home / "coupe.zip", coupe.substr(0, coupe.size() - 30));
    EXPECT_EQ(e.importer(e.home / "coupe.zip").corps, "Ce fichier n'est pas un .zip valide.");
    EXPECT_EQ(e.importer(e.archive("sans.zip", {{"a/README.md", "x"}})).corps, "Pas de SKILL.md dans ce .zip.");
    // An entry that cannot be opened is not taken as the style.
    EXPECT_EQ(e.importer(e.archive("c.zip", {{"SKILL.md", "x", 0, 0x0801}})).corps, "Pas de SKILL.md dans ce .zip.");
    EXPECT_EQ(e.appeler("skill_importer", {{"marque", "a.b"}, {"chemin", e.archive("m.zip", {{"SKILL.md", "x"}})}}).corps,
              "Marque invalide");
    EXPECT_FALSE(fs::exists(e.marques()));
}

TEST(SkillImporter, EntreeIlisibleArreteApresLesPrecedentes) {
    Import e;
    auto r = e.importer(e.archive("s.zip", {{"s/SKILL.md", "x"},
                                            {"s/1.txt", "un"},
                                            {"ailleurs/secret.txt", "chiffré", 0, 0x0801},
                                            {"s/2.txt", "deux"}}));
    EXPECT_EQ(r.corps, "Entrée chiffrée, non prise en charge : ailleurs/secret.txt");
    EXPECT_EQ(fichiers(e.skills()), (std::map<std::string, std::string>{{"s/SKILL.md", "x"}, {"s/1.txt", "un"}}));

    r = e.importer(e.archive("m.zip", {{"s/SKILL.md", "x"}, {"s/bz.txt", "b", 12}}));
    EXPECT_EQ(r.corps, "Méthode de compression non prise en charge (12) : s/bz.txt");
}

TEST(SkillImporter, RienHorsDeLaCible) {
    Import e;
    auto absolu = (e.home / "absolu.txt").string();
    auto r = e.importer(e.archive("s.zip", {{"s/SKILL.md", "x"},
                                            {"s/../../hors1.txt", "1"},
                                            {"../hors2.txt", "2"},
                                            {"s/a/../../../hors3.txt", "3"},
                                            {"s\\..\\..\\hors4.txt", "4"},
                                            {absolu, "5"},
                                            {"C:/hors6.txt", "6"},
                                            {std::string("s/nul\0.txt", 10), "7"},
                                            {"s/ok/../dedans.txt", "8"}}));
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(fichiers(e.home.chemin()).size(), 3u) << "the archive, SKILL.md and dedans.txt";
    EXPECT_EQ(fichiers(e.skills()), (std::map<std::string, std::string>{{"s/SKILL.md", "x"}, {"s/dedans.txt", "8"}}));
}

TEST(SkillImporter, LiensSymboliques) {
    Import e;
    test::ecrire_tout(e.home / "dehors.txt", "intact");
    fs::create_directories(e.home / "dehors");
    fs::create_directories(e.skills() / "s");
    fs::create_symlink(e.home / "dehors.txt", e.skills() / "s/lien-fichier");
    fs::create_symlink(e.home / "dehors", e.skills() / "s/lien-dossier");

    constexpr std::uint32_t kLien = 0120777u << 16;
    auto r = e.importer(e.archive("s.zip", {{"s/SKILL.md", "x"},
                                            {"s/stocke", "/etc/passwd", 0, 0x0800, std::nullopt, kLien},
                                            {"s/lien-fichier", "nouveau"}}));
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(lire_tout(e.home / "dehors.txt"), "intact");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.skills() / "s/stocke")));
    EXPECT_EQ(lire_tout(e.skills() / "s/stocke"), "/etc/passwd");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(e.skills() / "s/lien-fichier")));
    EXPECT_EQ(lire_tout(e.skills() / "s/lien-fichier"), "nouveau");

    r = e.importer(e.archive("d.zip", {{"s/SKILL.md", "x"}, {"s/lien-dossier/f.txt", "f"}}));
    EXPECT_FALSE(r.succes);
    EXPECT_TRUE(fs::is_empty(e.home / "dehors"));
}

// A file is replaced whole once read: it keeps its mode; what cannot be a
// file is refused before anything is written, and nothing is left.
TEST(SkillImporter, CeQuiOccupeLeNom) {
    Import e;
    fs::create_directories(e.skills() / "s/dossier");
    test::ecrire_tout(e.skills() / "s/outil.sh", "ancien");
    fs::permissions(e.skills() / "s/outil.sh", fs::perms(0750));
    test::creer_tube(e.skills() / "s/tube");
    auto avant = fichiers(e.skills());
    struct {
        const char* nom;
        std::string attendu;
    } refuses[] = {{"s/dossier", "Is a directory (os error 21)"}, {"s/tube", kPasFichierOrdinaire}};
    for (const auto& c : refuses) {
        SCOPED_TRACE(c.nom);
        auto r = test::sans_blocage(e.skills() / "s/tube",
                                    [&] { return e.importer(e.archive("p.zip", {{c.nom, "x"}, {"s/SKILL.md", "x"}})); });
        EXPECT_EQ(r.corps, c.attendu);
        EXPECT_EQ(fichiers(e.skills()), avant);
        EXPECT_EQ(std::distance(fs::directory_iterator(e.skills() / "s"), fs::directory_iterator()), 3);
    }
    ASSERT_TRUE(e.importer(e.archive("q.zip", {{"s/SKILL.md", "x"}, {"s/outil.sh", "nouveau"}})).succes);
    EXPECT_EQ(lire_tout(e.skills() / "s/outil.sh"), "nouveau");
    EXPECT_EQ(fs::status(e.skills() / "s/outil.sh").permissions(), fs::perms(0750));
}

TEST(SkillImporter, BombesEtDonneesAbimees) {
    Import e;
    std::string zeros(4 << 20, '\0');
    for (std::uint16_t methode : {0, 8, 93}) {
        SCOPED_TRACE(methode);
        auto r = e.importer(e.archive("b.zip", {{"s/SKILL.md", "x"}, {"s/bombe", zeros, methode, 0x0800, 1000}}));
        EXPECT_EQ(r.corps, "Entrée plus grande que sa taille annoncée, extraction arrêtée : s/bombe");
        EXPECT_FALSE(fs::exists(e.skills() / "s/bombe")) << "nothing of a refused entry";
        r = e.importer(e.archive("t.zip", {{"s/SKILL.md", "x"}, {"s/court", "abc", methode, 0x0800, 1000}}));
        EXPECT_EQ(r.corps, "Entrée tronquée ou corrompue : s/court");
    }
    auto archive = archive_zip({{"s/SKILL.md", "x"}, {"s/f.txt", "données", 0}});
    archive[archive.find("données")] = 'D';
    test::ecrire_tout(e.home / "crc.zip", archive);
    EXPECT_EQ(e.importer(e.home / "crc.zip").corps, "Somme de contrôle incorrecte : s/f.txt");
}

// Archives that point several entries at the same bytes, or whose local
// headers disagree with the directory: refused whole, nothing written.
TEST(SkillImporter, ArchivesPiegees) {
    Import e;
    const std::string kZip = "Ce fichier n'est pas un .zip valide.";
    std::string mega(1 << 20, '\0');

    std::vector<EntreeTest> memes_donnees{{"s/SKILL.md", "x"}, {"s/gros", mega}};
    std::vector<EntreeTest> meme_nom = memes_donnees;
    for (int i = 0; i < 200; ++i) {
        memes_donnees.push_back({"s/copie-" + std::to_string(i), "", 8});
        memes_donnees.back().memes_donnees_que = 1;
        meme_nom.push_back({"s/gros", "", 8});
        meme_nom.back().memes_donnees_que = 1;
    }
    EntreeTest autre_nom{"s/f.txt", "f"};
    autre_nom.nom_local = "s/g.txt";
    EntreeTest enjambe{"s/a.txt", "aaaa", 0};
    enjambe.compressee_annoncee = 4 + 30 + 7;  // its data runs over the next entry's header

    struct {
        const char* cas;
        std::vector<EntreeTest> entrees;
    } invalides[] = {
        {"200 entries on the same data", memes_donnees},
        {"200 entries of one name on the same data", meme_nom},
        {"local header names another file", {{"s/SKILL.md", "x"}, autre_nom}},
        {"data overlapping the next entry", {{"s/SKILL.md", "x"}, enjambe, {"s/b.txt", "b", 0}}},
    };
    for (const auto& c : invalides) {
        SCOPED_TRACE(c.cas);
        EXPECT_EQ(e.importer(e.archive("p.zip", c.entrees)).corps, kZip);
        EXPECT_FALSE(fs::exists(e.skills())) << "nothing written";
    }
    // The same shapes without the trick import as usual.
    EXPECT_TRUE(e.importer(e.archive("ok.zip", {{"s/SKILL.md", "x"}, {"s/gros", mega}, {"s/f.txt", "f"}})).succes);
}

TEST(SkillImporter, PlafondDesOctetsEcrits) {
    Import e;
    test::Variable plafond("VELQUIN_IMPORT_OCTETS_MAX", std::to_string(1 << 20));
    // Close to 4 GB declared, and honestly so, from 120 KB of archive.
    EntreeTest bombe{"s/bombe", "", 93};
    bombe.brut = test::zstd_zeros(30000);
    bombe.taille_annoncee = 30000u << 17;
    auto r = e.importer(e.archive("z.zip", {{"s/SKILL.md", "x"}, bombe, {"s/apres.txt", "apres"}}));
    EXPECT_EQ(r.corps, "Archive trop lourde une fois décompressée (1 Mo maximum).");
    EXPECT_EQ(test::lire_tout(e.skills() / "s/SKILL.md"), "x") << "entries before stay";
    EXPECT_EQ(test::octets_sous(e.skills()), 1u) << "nothing of the refused entry";
    EXPECT_FALSE(fs::exists(e.skills() / "s/apres.txt"));

    // The cap counts the whole import, across entries.
    std::string moitie(700 << 10, 'm');
    r = e.importer(e.archive("t.zip", {{"t/SKILL.md", "x"}, {"t/a", moitie}, {"t/b", moitie}}));
    EXPECT_EQ(r.corps, "Archive trop lourde une fois décompressée (1 Mo maximum).");
    EXPECT_EQ(fs::file_size(e.skills() / "t/a"), moitie.size());
    EXPECT_EQ(test::octets_sous(e.skills() / "t"), 1 + moitie.size()) << "t/b refused whole";

    EXPECT_EQ(importer_style("M", e.archive("u.zip", {{"u/SKILL.md", "0123456789"}}), {.octets_max = 5}).texte_erreur(),
              "Archive trop lourde une fois décompressée (5 octets maximum).");
    EXPECT_TRUE(importer_style("M", e.archive("v.zip", {{"v/SKILL.md", "01234"}}), {.octets_max = 5}));
}

TEST(SkillImporter, ReglageDuPlafond) {
    struct {
        std::optional<std::string> valeur;
        std::uint64_t attendu;
    } cas[] = {{std::nullopt, 1u << 30}, {"", 1u << 30}, {"2048", 2048}, {"12abc", 1u << 30}, {"-5", 1u << 30}};
    for (const auto& c : cas) {
        test::Variable v("VELQUIN_IMPORT_OCTETS_MAX", c.valeur);
        EXPECT_EQ(limites_import().octets_max, c.attendu) << c.valeur.value_or("(unset)");
        EXPECT_EQ(limites_import().profondeur_max, 64u);
    }
}

TEST(SkillImporter, ProfondeurDesEntrees) {
    Import e;
    auto profond = [](std::size_t dossiers) {
        std::string nom = "s/";
        for (std::size_t i = 0; i < dossiers; ++i) nom += "a/";
        return nom;
    };
    const std::string kTexte = "Dossiers trop imbriqués dans l'archive (64 niveaux maximum).";
    auto r = e.importer(e.archive("ok.zip", {{"s/SKILL.md", "x"}, {profond(64) + "f", "64"}, {profond(64), ""}}));
    ASSERT_TRUE(r.succes) << r.corps;

    struct {
        const char* cas;
        std::string nom;
    } trop[] = {
        {"file 65 folders down", profond(65) + "f"},
        {"folder entry 65 deep", profond(65)},
        {"32765 folders in a 64 KiB name", profond(32765) + "b"},
    };
    for (const auto& c : trop) {
        SCOPED_TRACE(c.cas);
        fs::remove_all(e.skills());
        r = e.importer(e.archive("p.zip", {{"s/SKILL.md", "x"}, {"s/avant.txt", "1"}, {c.nom, "2"}, {"s/apres.txt", "3"}}));
        EXPECT_EQ(r.corps, kTexte);
        EXPECT_EQ(test::lire_tout(e.skills() / "s/avant.txt"), "1");
        EXPECT_FALSE(fs::exists(e.skills() / "s/a")) << "no folder of the refused entry";
        EXPECT_FALSE(fs::exists(e.skills() / "s/apres.txt"));
    }
}

TEST(SkillImporter, OutilsIndependants) {
    Import e;
    // Our test archives are sound for unzip...
    auto notre = e.archive("notre.zip", {{"s/SKILL.md", "x", 0}, {"s/d.txt", std::string(5000, 'd'), 8}});
    EXPECT_EQ(test::shell("unzip -tq '" + notre.string() + "' >/dev/null 2>&1").first, 0);
    // ...and archives written by zip import the same tree.
    fs::create_directories(e.home / "src/mon-style/images");
    test::ecrire_tout(e.home / "src/mon-style/SKILL.md", "description: \"Depuis zip\"\n");
    test::ecrire_tout(e.home / "src/mon-style/images/photo.txt", std::string(70000, 'e'));
    auto [code, sortie] = test::shell("cd '" + (e.home / "src").string() + "' && zip -qr ../outil.zip mon-style");
    ASSERT_EQ(code, 0) << sortie;
    auto r = e.importer(e.home / "outil.zip");
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(fichiers(e.skills() / "mon-style"), fichiers(e.home / "src/mon-style"));
    EXPECT_EQ(e.appeler("skills", {{"marque", "M"}}).corps, R"([{"nom":"mon-style","description":"Depuis zip"}])");

    // Written to a pipe, zip puts data descriptors after each entry and
    // Python can force ZIP64 headers: neither looks like overlapping data.
    fs::remove_all(e.skills());
    std::tie(code, sortie) =
        test::shell("cd '" + (e.home / "src").string() + "' && zip -qr - mon-style | cat > ../flux.zip");
    ASSERT_EQ(code, 0) << sortie;
    r = e.importer(e.home / "flux.zip");
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(fichiers(e.skills() / "mon-style"), fichiers(e.home / "src/mon-style"));
    fs::remove_all(e.skills());
    std::tie(code, sortie) = test::shell(
        "cd '" + (e.home / "src").string() +
        "' && python3 -c \"import zipfile,sys\nwith zipfile.ZipFile('../py64.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
        " for n in ('mon-style/SKILL.md','mon-style/images/photo.txt'):\n"
        "  with z.open(n,'w',force_zip64=True) as f: f.write(open(n,'rb').read())\"");
    ASSERT_EQ(code, 0) << sortie;
    r = e.importer(e.home / "py64.zip");
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(fichiers(e.skills() / "mon-style"), fichiers(e.home / "src/mon-style"));
}

}  // namespace
}  // namespace velquin
