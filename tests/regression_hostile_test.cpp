// The hostile archives and paths first reported against the program, each as
// it was reproduced, with what it answers now. (The URL cases are in
// tests/plateforme/permissions_test.cpp, the call-body sizes in bench/.)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "espace.hpp"
#include "lib/systeme/ouverture.hpp"
#include "lib/zip/lecteur_zip.hpp"
#include "sans_blocage.hpp"
#include "support.hpp"
#include "fabrique_zip.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;

struct Cas {
    const char* vu;
    std::function<Reponse(test::Espace&)> appel;
    std::string attendu;
    std::function<void(test::Espace&)> verifier = nullptr;
};

// The folder where an import for marque "M" puts its "s/..." entries, as style_intact checks:
// "s/SKILL.md" in the archive becomes style(e)/"SKILL.md".
fs::path style(test::Espace& e) { return e.marques() / "M/.claude/skills/s"; }

// The user's own style, which a refused import must leave as it was.
constexpr const char* kStyleUtilisateur = "description: le mien\nMes instructions écrites à la main.";
// Puts a hand-written SKILL.md and a notes.md in place before a hostile import, so a later
// style_intact can prove a refused import neither overwrote nor removed them.
void style_existant(test::Espace& e) {
    fs::create_directories(style(e));
    test::ecrire_tout(style(e) / "SKILL.md", kStyleUtilisateur);
    test::ecrire_tout(style(e) / "notes.md", "mes notes");
}
// The folder must hold exactly SKILL.md and notes.md with the given contents. Listing the
// directory, and not only reading the two files, catches a temporary or half-written file that a
// refused extraction left behind.
void style_intact(test::Espace& e, const char* skill_md) {
    EXPECT_EQ(test::lire_tout(style(e) / "SKILL.md"), skill_md);
    EXPECT_EQ(test::lire_tout(style(e) / "notes.md"), "mes notes");
    std::vector<std::string> noms;
    for (const auto& f : fs::directory_iterator(style(e))) noms.push_back(f.path().filename().string());
    std::sort(noms.begin(), noms.end());
    EXPECT_EQ(noms, (std::vector<std::string>{"SKILL.md", "notes.md"})) << "no temporary file left";
}

// Writes the entries as recu.zip in the test home, then imports it for marque "M". Each case gets
// its own Espace, so this fixed file name never collides between cases.
Reponse importer(test::Espace& e, const std::vector<test::EntreeTest>& entrees) {
    auto p = e.home / "recu.zip";
    test::ecrire_tout(p, test::archive_zip(entrees));
    return e.appeler("skill_importer", {{"marque", "M"}, {"chemin", p.string()}});
}

// A FIFO named as the command's path, the call run so that it cannot hang the suite.
std::function<Reponse(test::Espace&)> sur_un_tube(std::string commande, std::function<Json(const fs::path&)> charge) {
    // The outer lambda copies commande and charge, because it outlives this call. The inner lambda
    // may capture by reference, because sans_blocage returns only after the call has finished.
    return [=](test::Espace& e) {
        auto tube = e.home / "tube";
        test::creer_tube(tube);
        return test::sans_blocage(tube, [&] { return e.appeler(commande, charge(tube)); });
    };
}

TEST(RegressionHostile, Table) {
    // 8u << 20 is 8,388,608 bytes, the 8 MiB that the refusal messages below call "8 Mo maximum";
    // every case is also checked against it as a ceiling on what may be left on disk.
    constexpr std::uint64_t kPlafond = 8u << 20;
    // Puts the cap into the environment variable the import reads, so that the 12.5 MiB bombs
    // below are over the limit while staying small enough to build quickly.
    test::Variable plafond("VELQUIN_IMPORT_OCTETS_MAX", std::to_string(kPlafond));
    const Cas cas[] = {
        {"one Zstandard entry honestly declaring 10 GiB, 320 KB of archive, filled the disk",
         [](test::Espace& e) {
             // The declared 64-bit size is 10 << 30, so 10 GiB; the raw compressed bytes are made
             // to expand to the same amount. Because the size is honest, the only thing that can
             // refuse the entry is the decompressed-size cap.
             test::EntreeTest bombe{"s/bombe", "", 93};
             bombe.brut = test::zstd_zeros(10 * 8192);
             bombe.taille_zip64 = std::uint64_t{10} << 30;
             return importer(e, {{"s/SKILL.md", "x"}, bombe});
         },
         "Archive trop lourde une fois décompressée (8 Mo maximum)."},
        {"a 10 GiB Zstandard s/SKILL.md replaced the user's SKILL.md with 1 GiB of zeros, then was refused",
         [](test::Espace& e) {
             style_existant(e);
             test::EntreeTest bombe{"s/SKILL.md", "", 93};
             // 100 << 17 is 13,107,200 bytes, which is the 12.5 MiB in the comment, so here too
             // the declared size matches what the bytes expand to.
             bombe.brut = test::zstd_zeros(100);  // 12.5 MiB, past the cap set here
             bombe.taille_zip64 = std::uint64_t{100} << 17;
             return importer(e, {bombe});
         },
         "Archive trop lourde une fois décompressée (8 Mo maximum).",
         [](test::Espace& e) { style_intact(e, kStyleUtilisateur); }},
        {"an entry longer than its declared size, over an existing file, was left cut at that size",
         [](test::Espace& e) {
             style_existant(e);
             // The second entry holds 1 MiB of 'z' behind a smaller declared size, over the user's
             // existing notes.md. style_intact is given "nouveau" because s/SKILL.md, coming
             // first, is expected to have replaced the user's SKILL.md before the refusal.
             return importer(e, {{"s/SKILL.md", "nouveau"}, {"s/notes.md", std::string(1 << 20, 'z'), 8, 0x0800, 1000}});
         },
         "Entrée plus grande que sa taille annoncée, extraction arrêtée : s/notes.md",
         [](test::Espace& e) { style_intact(e, "nouveau"); }},
        {"a refused entry in new folders left them behind",
         [](test::Espace& e) {
             // The bomb sits two new folders deep, under s/a/b, so the loop's check that
             // style(e)/"a" does not exist shows the folders made for it were removed.
             test::EntreeTest bombe{"s/a/b/bombe", "", 93};
             bombe.brut = test::zstd_zeros(100);
             bombe.taille_zip64 = std::uint64_t{100} << 17;
             return importer(e, {{"s/SKILL.md", "x"}, bombe});
         },
         "Archive trop lourde une fois décompressée (8 Mo maximum)."},
        {"200 central entries pointing at the same 1 MiB of data wrote 201 MiB",
         [](test::Espace& e) {
             // Entry 1 is s/donnees. Each of the 200 copies below points at that one entry's data,
             // so a reader that followed them would write 200 + 1 = 201 MiB.
             std::vector<test::EntreeTest> entrees{{"s/SKILL.md", "x"}, {"s/donnees", std::string(1 << 20, 'd')}};
             for (int i = 0; i < 200; ++i) {
                 entrees.push_back({"s/copie-" + std::to_string(i), "", 8});
                 entrees.back().memes_donnees_que = 1;
             }
             return importer(e, entrees);
         },
         kPasUnZip},
        {"one entry s/a/a/.../b created 32,766 nested folders",
         [](test::Espace& e) {
             // The name is "s/" plus 32,765 "a/" plus "b". That is 32,766 folders (s and each a),
             // in a name of 2 + 65,530 + 1 = 65,533 bytes, just under the 65,535 that a ZIP name
             // length can hold.
             std::string nom = "s/";
             for (int i = 0; i < 32765; ++i) nom += "a/";
             return importer(e, {{"s/SKILL.md", "x"}, {nom + "b", "b"}});
         },
         "Dossiers trop imbriqués dans l'archive (64 niveaux maximum)."},
        {"lire_fichier on a FIFO never answered",
         sur_un_tube("lire_fichier", [](const fs::path& t) { return Json{{"chemin", t.string()}}; }),
         kPasFichierOrdinaire},
        {"ecrire_fichier on a FIFO never answered",
         sur_un_tube("ecrire_fichier", [](const fs::path& t) { return Json{{"chemin", t.string()}, {"base64", ""}}; }),
         kPasFichierOrdinaire},
        {"ajouter_images of a FIFO never answered",
         sur_un_tube("ajouter_images",
                     [](const fs::path& t) { return Json{{"marque", "M"}, {"chemins", {t.string()}}}; }),
         kPasFichierOrdinaire},
        {"skill_importer of a FIFO never answered",
         sur_un_tube("skill_importer", [](const fs::path& t) { return Json{{"marque", "M"}, {"chemin", t.string()}}; }),
         kPasFichierOrdinaire},
    };
    // Each case runs in a fresh Espace. Every case must fail with exactly its message, leave no
    // more than the cap under marques(), and leave no folder "a" from a refused entry; a case with
    // a verifier then checks the user's files.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.vu);
        test::Espace e;
        auto r = c.appel(e);
        EXPECT_FALSE(r.succes);
        EXPECT_EQ(r.corps, c.attendu);
        EXPECT_LE(test::octets_sous(e.marques()), kPlafond);
        EXPECT_FALSE(fs::exists(style(e) / "a")) << "no folder of a refused entry";
        if (c.verifier) c.verifier(e);
    }
}

}  // namespace
}  // namespace velquin
