// Backup sessions through the bridge, their archives checked by independent
// readers (unzip, zipinfo, Python's zipfile).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <ctime>
#include <thread>

#include "lib/pont/corps_en_pieces.hpp"
#include "lib/zip/ecrivain_zip.hpp"
#include "sauvegarde/noms.hpp"
#include "sauvegarde/sessions.hpp"
#include "archive_lue.hpp"
#include "corps_page.hpp"
#include "espace.hpp"
#include "support.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;
using test::chaine;
using test::lire_archive;
using test::octets_aleatoires;
using test::quote;
using test::sha256;
using test::DossierTemporaire;
using test::Variable;

class Sauvegardes : public test::EspaceTest {
protected:
    // Returns the new session's id, or an empty string after a failure that has already been
    // reported as an expectation.
    std::string ouvrir(const std::string& slug, const std::string& nom, const Json& chemin = nullptr) {
        auto r = pont.appeler("sauvegarde_ouvrir", {{"slug", slug}, {"nom", nom}, {"chemin", chemin}});
        EXPECT_TRUE(r.succes) << r.corps;
        return r.succes ? Json::parse(r.corps).get<std::string>() : std::string();
    }
    Reponse texte(const std::string& id, const std::string& nom, const std::string& contenu) {
        return pont.appeler("sauvegarde_texte", {{"id", id}, {"nom", nom}, {"contenu", contenu}});
    }
    // Without a value, no "compresser" header is sent at all and the default method applies;
    // header names and values go as given.
    Reponse ajouter(const std::string& id, const std::string& nom, const std::string& octets,
                    std::optional<std::string> compresser = std::nullopt) {
        Entetes e{{"id", id}, {"nom", nom}};
        if (compresser) e.emplace_back("compresser", *compresser);
        return test::appeler_en_pieces(pont, "sauvegarde_ajouter", e, test::decoupe(octets));
    }
    Reponse fermer(const std::string& id) { return pont.appeler("sauvegarde_fermer", {{"id", id}}); }
    Reponse annuler(const std::string& id) { return pont.appeler("sauvegarde_annuler", {{"id", id}}); }
};

TEST_F(Sauvegardes, ArchiveLueParLesLecteursIndependants) {
    // A zone far from UTC: entry times must not move with it.
    Variable tz{"TZ", "JST-9"};
    // tzset makes the C library re-read TZ, which the dos helper's gmtime_r must then ignore.
    tzset();
    const std::string gros = octets_aleatoires(300'000, 1);
    const std::string texte_long(200'000, 'a');
    struct Entree {
        std::string demande, attendu, contenu;
        bool fichier;
        std::optional<std::string> compresser;
        int methode;
    };
    // demande is the name sent and attendu the name expected back. Names sent as a header are
    // percent-decoded, so caf%C3%A9 becomes café, while text names go as written. methode 8 is
    // deflate and 0 is stored; "1" asks for deflate, and "0", "oui" and the empty file are
    // expected stored.
    const std::vector<Entree> entrees = {
        {"tables/clients.json", "tables/clients.json", R"([{"nom":"Dupont"}])", false, {}, 8},
        {"exports/été.csv", "exports/été.csv", "a;b\n1;2\n", false, {}, 8},
        {"long.txt", "long.txt", texte_long, false, {}, 8},
        {"fichiers/photo.jpg", "fichiers/photo.jpg", gros, true, {}, 8},
        {"fichiers/caf%C3%A9.bin", "fichiers/café.bin", gros, true, "1", 8},
        {"fichiers/brut.bin", "fichiers/brut.bin", gros, true, "0", 0},
        {"fichiers/autre.bin", "fichiers/autre.bin", "xyz", true, "oui", 0},
        {"fichiers/vide.bin", "fichiers/vide.bin", "", true, "0", 0},
    };

    auto id = ouvrir("acme", "Sauvegarde.zip");
    // 36 characters, the length of a textual UUID (8-4-4-4-12 with hyphens).
    ASSERT_EQ(id.size(), 36u);
    // avant and apres bracket every write, so each entry's DOS time must fall between them.
    auto avant = std::time(nullptr);
    for (const auto& e : entrees) {
        auto r = e.fichier ? ajouter(id, e.demande, e.contenu, e.compresser) : texte(id, e.demande, e.contenu);
        ASSERT_TRUE(r.succes) << r.corps;
        EXPECT_EQ(r.corps, chaine(e.attendu));
    }
    auto apres = std::time(nullptr);
    auto r = fermer(id);
    ASSERT_TRUE(r.succes) << r.corps;
    auto zip = sauvegardes("acme") / "Sauvegarde.zip";
    // A close replies with the final path, the name and the size on disk, as JSON in that key
    // order.
    EXPECT_EQ(r.corps, JsonOrdonne({{"chemin", zip.string()}, {"nom", "Sauvegarde.zip"}, {"taille", fs::file_size(zip)}})
                           .dump());
    EXPECT_FALSE(fs::exists(zip.string() + ".partiel"));

    auto [statut_unzip, sortie_unzip] = test::shell("unzip -t " + quote(zip) + " 2>&1");
    EXPECT_EQ(statut_unzip, 0) << sortie_unzip;
    EXPECT_NE(sortie_unzip.find("No errors detected"), std::string::npos) << sortie_unzip;

    auto [statut_info, info] = test::shell("zipinfo -v " + quote(zip) + " 2>&1");
    EXPECT_EQ(statut_info, 0) << info;
    auto compter = [&](const std::string& motif) {
        std::size_t n = 0;
        for (auto p = info.find(motif); p != std::string::npos; p = info.find(motif, p + 1)) ++n;
        return n;
    };
    // Each entry is expected to need version 4.5 (ZIP64) to extract, and to carry Unix mode
    // 100644; five entries deflated and three stored, matching the methods in the table.
    EXPECT_EQ(compter("minimum software version required to extract:   4.5"), entrees.size()) << info;
    EXPECT_EQ(compter("Unix file attributes (100644 octal)"), entrees.size());
    EXPECT_EQ(compter("file system or operating system of origin:      Unix"), entrees.size());
    EXPECT_EQ(compter("compression method:                             deflated"), 5u);
    EXPECT_EQ(compter("compression method:                             none (stored)"), 3u);
    EXPECT_EQ(compter("not encrypted"), entrees.size());
    EXPECT_NE(info.find("There is no zipfile comment."), std::string::npos);

    auto lu = lire_archive(zip);
    ASSERT_EQ(lu["entrees"].size(), entrees.size());
    EXPECT_EQ(lu["commentaire"], "");
    // UTC broken down as a DOS time stores it: seconds floored to an even number, because the
    // format counts in 2-second steps (for example 59 becomes 58).
    auto dos = [](std::time_t t) {
        std::tm u{};
        gmtime_r(&t, &u);
        return Json::array({u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec / 2 * 2});
    };
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        const auto& e = entrees[i];
        const auto& l = lu["entrees"][i];
        SCOPED_TRACE(e.attendu);
        EXPECT_EQ(l["nom"], e.attendu);
        EXPECT_EQ(l["sha256"], sha256(e.contenu));
        EXPECT_EQ(l["methode"], e.methode);
        EXPECT_EQ(l["utf8"], e.attendu.find("é") != std::string::npos);
        EXPECT_EQ(l["chiffre"], false);
        EXPECT_EQ(l["mode"], "0o100644");
        EXPECT_EQ(l["systeme"], 3);
        EXPECT_EQ(l["version_locale"], 45);
        EXPECT_EQ(l["version_centrale"], 45);
        // A ZIP64 local header is expected on every entry, even the empty one.
        EXPECT_EQ(l["zip64_local"], true);
        EXPECT_TRUE(l["date"] >= dos(avant) && l["date"] <= dos(apres)) << l["date"];
    }
}

TEST_F(Sauvegardes, GrandesEntreesCompresseesParBlocs) {
    // Deflate entries are compressed in blocks on several threads and joined
    // into one stream, whatever pieces the body came in: sizes around the
    // block boundaries, a pattern that repeats across blocks (each block
    // primed with the bytes before it), incompressible bytes.
    const std::size_t bloc = DeflateParallele::kBloc;
    const std::string motif = octets_aleatoires(20'000, 7);
    // A 20,000-byte random pattern repeated until it reaches 9 blocks plus 123 bytes, then cut to
    // exactly that length, so the last block is partial.
    std::string repete;
    while (repete.size() < 9 * bloc + 123) repete += motif;
    repete.resize(9 * bloc + 123);
    struct Cas {
        std::string nom, contenu;
        bool texte;
    };
    // 8 whole blocks of random bytes, exactly 4 blocks of one byte, and 6 blocks plus 1 byte of
    // text sent through sauvegarde_texte.
    const std::vector<Cas> cas = {
        {"repete.bin", repete, false},
        {"blocs-entiers.bin", octets_aleatoires(8 * bloc, 3), false},
        {"juste-au-seuil.bin", std::string(4 * bloc, 'z'), false},
        {"texte.txt", std::string(6 * bloc + 1, 'a'), true},
    };
    auto id = ouvrir("acme", "Gros.zip");
    for (const auto& c : cas) {
        auto r = c.texte ? texte(id, c.nom, c.contenu) : ajouter(id, c.nom, c.contenu);
        ASSERT_TRUE(r.succes) << r.corps;
    }
    // The same bytes again, coming in uneven pieces.
    for (const auto& c : cas) {
        // The same bytes again, now all through sauvegarde_ajouter, in uneven pieces. The names
        // collide, so each comes back with " (2)" before its last dot: for example repete.bin
        // becomes "repete (2).bin".
        auto r = test::appeler_en_pieces(pont, "sauvegarde_ajouter", {{"id", id}, {"nom", c.nom}},
                                         test::decoupe(c.contenu, {1, 300'000}));
        ASSERT_TRUE(r.succes) << r.corps;
        EXPECT_EQ(r.corps, chaine(c.nom.substr(0, c.nom.rfind('.')) + " (2)" + c.nom.substr(c.nom.rfind('.'))));
    }
    ASSERT_TRUE(fermer(id).succes);
    auto zip = sauvegardes("acme") / "Gros.zip";

    auto [statut_unzip, sortie_unzip] = test::shell("unzip -t " + quote(zip) + " 2>&1");
    EXPECT_EQ(statut_unzip, 0) << sortie_unzip;
    auto [statut_info, info] = test::shell("zipinfo -v " + quote(zip) + " 2>&1");
    EXPECT_EQ(statut_info, 0) << info;
    auto lu = lire_archive(zip);
    // Eight entries: the four first copies in table order, then their four repeats. i % cas.size()
    // pairs each entry with its content.
    ASSERT_EQ(lu["entrees"].size(), 2 * cas.size());
    for (std::size_t i = 0; i < 2 * cas.size(); ++i) {
        const auto& c = cas[i % cas.size()];
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(lu["entrees"][i]["sha256"], sha256(c.contenu));
        EXPECT_EQ(lu["entrees"][i]["methode"], 8);
        EXPECT_EQ(lu["entrees"][i]["zip64_local"], true);
    }
    for (std::size_t i = 0; i < cas.size(); ++i) EXPECT_EQ(lu["entrees"][i]["nom"], cas[i].nom);
    // The repeated pattern shrinks to about one copy of it: blocks reach
    // back into the bytes before them.
    EXPECT_LT(fs::file_size(zip), 2 * (8 * bloc + 100'000)) << fs::file_size(zip);
}

TEST(DateDos, UtcEtBornes) {
    // A DOS date packs (year - 1980) << 9 | month << 5 | day into the high 16 bits and hour << 11
    // | minute << 5 | second / 2 into the low ones; debut_1980 is month 1, day 1, year 0, time 0.
    const std::uint32_t debut_1980 = (1u << 5 | 1u) << 16;
    struct Cas {
        std::time_t moment;
        std::uint32_t attendu;
    } cas[] = {
        {315532800, debut_1980},                    // 1980-01-01 00:00:00
        {315532799, debut_1980},                    // one second before 1980
        {-1, debut_1980},
        {0, debut_1980},
        // 2024-02-29 23:59:59: seconds in 2-second steps.
        {1709251199, ((44u << 9 | 2u << 5 | 29u) << 16) | (23u << 11 | 59u << 5 | 29u)},
        // 2107-12-31 23:59:58, the last moment that fits.
        {4354819198, ((127u << 9 | 12u << 5 | 31u) << 16) | (23u << 11 | 59u << 5 | 29u)},
        {4354819200, debut_1980},                   // 2108-01-01
    };
    // A non-UTC zone that must not change the result: the date is taken in UTC.
    Variable tz{"TZ", "JST-9"};
    tzset();
    for (const auto& c : cas) EXPECT_EQ(date_dos(c.moment), c.attendu) << c.moment;
}

TEST(NomUniqueArchive, NettoyageEtRenommage) {
    struct Cas {
        const char* demande;
        const char* attendu;
    };
    // One session's names, in order: each request sees the earlier ones.
    const Cas cas[] = {
        {"donnees.json", "donnees.json"},
        {"donnees.json", "donnees (2).json"},
        {"donnees.json", "donnees (3).json"},
        {"a//b", "a/b"},
        {"./a/b", "a/b (2)"},
        {"a\\b", "a/b (3)"},
        {"a\\b/../c.txt", "a/b/c.txt"},
        {"../../etc/passwd", "etc/passwd"},
        {"/abs/x", "abs/x"},
        {"C:\\x\\..\\..\\y", "C:/x/y"},
        {"photos.tar.gz", "photos.tar.gz"},
        {"photos.tar.gz", "photos.tar (2).gz"},
        {".env", ".env"},
        {".env", ".env (2)"},
        {"v1.2/notes", "v1.2/notes"},
        {"v1.2/notes", "v1.2/notes (2)"},
        {"Donnees.json", "Donnees.json"},
        {"donnees (2).json", "donnees (2) (2).json"},
    };
    // One set shared by every case, so each request is checked against the names taken before it.
    std::set<std::string> noms;
    // Backslashes become slashes and empty, "." and ".." components are dropped, not resolved,
    // which is why "a\\b/../c.txt" gives "a/b/c.txt". Then " (n)" goes before the last dot of the
    // final component, unless that dot opens it, as in ".env". Names are compared
    // case-sensitively, and "(2)" already in a name gets another suffix.
    for (const auto& c : cas) {
        auto r = nom_unique_archive(noms, c.demande);
        ASSERT_TRUE(r.ok()) << c.demande;
        EXPECT_EQ(*r, c.attendu) << c.demande;
    }
    // Names that are empty once cleaned; the set filled above has no bearing on them.
    for (const char* vide : {"", "/", "\\", "./..", "/./\\../"})
        EXPECT_EQ(nom_unique_archive(noms, vide).texte_erreur(), "Nom de fichier vide") << vide;
}

TEST(DecoderPourcent, OctetsEtPourcentsGardes) {
    struct Cas {
        const char* entree;
        const char* attendu;
    } cas[] = {
        {"caf%C3%A9.txt", "café.txt"},
        {"caf%c3%a9.txt", "café.txt"},
        {"100%.txt", "100%.txt"},
        {"fin%", "fin%"},
        {"fin%4", "fin%4"},
        {"%zz%41", "%zzA"},
        {"%2F..%2Fx", "/../x"},
        {"%FF.bin", "\xEF\xBF\xBD.bin"},
        {"%%41", "%A"},
    };
    // Hex digits are accepted in either case. A "%" not followed by two hex digits is kept as
    // written, so "%%41" keeps the first "%" and decodes "%41" to "A". Bytes that do not form
    // valid UTF-8, such as %FF, become U+FFFD, whose UTF-8 is EF BF BD; %2F decodes to a slash,
    // which the name cleaning then handles.
    for (const auto& c : cas) EXPECT_EQ(decoder_pourcent(c.entree), c.attendu) << c.entree;
}

TEST_F(Sauvegardes, NomsParSessionEtEnTete) {
    auto a = ouvrir("acme", "a.zip");
    // Two sessions of one company: each has its own set of names, so b takes "donnees.json" again
    // without a suffix.
    auto b = ouvrir("acme", "b.zip");
    EXPECT_EQ(texte(a, "donnees.json", "1").corps, chaine("donnees.json"));
    EXPECT_EQ(ajouter(a, "donnees.json", "2").corps, chaine("donnees (2).json"));
    EXPECT_EQ(texte(b, "donnees.json", "3").corps, chaine("donnees.json"));
    // The header is percent-decoded to "../../sortie.txt", then cleaned of its ".." components.
    EXPECT_EQ(ajouter(a, "..%2F..%2Fsortie.txt", "4").corps, chaine("sortie.txt"));
    EXPECT_EQ(texte(a, "/", "x").corps, "Nom de fichier vide");
    EXPECT_EQ(texte(a, std::string("a\0b", 3), "x").corps, "file name contained an unexpected NUL byte");
    // Refused by the zip writer before anything is written.
    EXPECT_EQ(texte(a, std::string(70'000, 'n'), "x").corps, "zip writer: invalid parameter");
    // The failures above leave the session usable.
    EXPECT_EQ(texte(a, "suite.txt", "5").corps, chaine("suite.txt"));
    ASSERT_TRUE(fermer(a).succes);
    ASSERT_TRUE(fermer(b).succes);
    auto lu = lire_archive(sauvegardes("acme") / "a.zip");
    std::vector<std::string> noms;
    for (const auto& e : lu["entrees"]) noms.push_back(e["nom"]);
    EXPECT_EQ(noms, (std::vector<std::string>{"donnees.json", "donnees (2).json", "sortie.txt", "suite.txt"}));
    EXPECT_EQ(lire_archive(sauvegardes("acme") / "b.zip")["entrees"].size(), 1u);
}

TEST_F(Sauvegardes, CheminFinal) {
    DossierTemporaire ailleurs;
    struct Cas {
        std::string slug, nom;
        Json chemin;
        std::string erreur;  // empty: success
        fs::path attendu;
    };
    const std::vector<Cas> cas = {
        {"acme", "Sauvegarde du 12/03 été.zip", nullptr, "", sauvegardes("acme") / "Sauvegarde du 1203 t.zip"},
        {"a c/m.é", "x.ZIP", "   ", "", sauvegardes("acm") / "x.ZIP"},
        {"acme", ".zip", nullptr, "Nom de sauvegarde invalide", {}},
        {"acme", "copie.tar", nullptr, "Nom de sauvegarde invalide", {}},
        {"acme", "éé", nullptr, "Nom de sauvegarde invalide", {}},
        {"acme", "/.x.zip", nullptr, "Nom de sauvegarde invalide", {}},
        {"é./ !", "x.zip", nullptr, "Entreprise invalide", {}},
        {"", "x.zip", "", "Entreprise invalide", {}},
        {"acme", "x.zip", "copie.zip", "Choisis un fichier .zip", {}},
        {"acme", "x.zip", " /tmp/copie.zip", "Choisis un fichier .zip", {}},
        {"acme", "x.zip", (ailleurs / "copie.tar").string(), "Choisis un fichier .zip", {}},
        {"acme", "x.zip", (ailleurs / ".zip").string(), "Choisis un fichier .zip", {}},
        {"acme", "x.zip", (ailleurs / "a.zip/..").string(), "Choisis un fichier .zip", {}},
        {"!!", ".", (ailleurs / "COPIE.ZIP").string(), "", ailleurs / "COPIE.ZIP"},
        {"acme", "x.zip", (ailleurs / "absent" / "c.zip").string(),
         "Impossible d'écrire la sauvegarde : No such file or directory (os error 2)", {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.slug + " | " + c.nom + " | " + c.chemin.dump());
        auto r = pont.appeler("sauvegarde_ouvrir", {{"slug", c.slug}, {"nom", c.nom}, {"chemin", c.chemin}});
        if (!c.erreur.empty()) {
            EXPECT_EQ(r.corps, c.erreur);
            continue;
        }
        ASSERT_TRUE(r.succes) << r.corps;
        // Opening creates the ".partiel" beside the final path at once; the final file appears
        // only on close.
        EXPECT_TRUE(fs::exists(c.attendu.string() + ".partiel"));
        auto f = fermer(Json::parse(r.corps).get<std::string>());
        ASSERT_TRUE(f.succes) << f.corps;
        EXPECT_EQ(Json::parse(f.corps)["chemin"], c.attendu.string());
        EXPECT_TRUE(fs::is_regular_file(c.attendu));
    }
    EXPECT_FALSE(fs::exists(ailleurs / "absent"));
}

TEST_F(Sauvegardes, ClotureRemplaceAnnulationGarde) {
    DossierTemporaire d;
    auto final_ = d / "copie.zip";
    auto partiel = d / "copie.zip.partiel";
    test::ecrire_tout(final_, "ancienne sauvegarde");

    // Cancelled: the earlier archive stays, nothing else is left.
    auto id = ouvrir("acme", "x.zip", final_.string());
    ASSERT_TRUE(texte(id, "a.txt", "a").succes);
    EXPECT_TRUE(fs::exists(partiel));
    // Cancelling deletes the unfinished file and leaves the earlier archive. A second cancel of
    // the same id still replies "null".
    EXPECT_EQ(annuler(id).corps, "null");
    EXPECT_FALSE(fs::exists(partiel));
    EXPECT_EQ(test::lire_tout(final_), "ancienne sauvegarde");
    EXPECT_EQ(annuler(id).corps, "null");

    // An old .partiel is emptied and reused; closing replaces the archive.
    test::ecrire_tout(partiel, std::string(100'000, 'z'));
    id = ouvrir("acme", "x.zip", final_.string());
    EXPECT_EQ(fs::file_size(partiel), 0u);
    ASSERT_TRUE(ajouter(id, "vide.bin", "").succes);
    // Until the close, the final path still holds the earlier content.
    EXPECT_EQ(test::lire_tout(final_), "ancienne sauvegarde");
    ASSERT_TRUE(fermer(id).succes);
    EXPECT_FALSE(fs::exists(partiel));
    auto lu = lire_archive(final_);
    ASSERT_EQ(lu["entrees"].size(), 1u);
    EXPECT_EQ(lu["entrees"][0]["taille"], 0);

    // Closed or cancelled ids are unknown to every command.
    for (const auto& inconnu : {id, std::string("00000000-0000-4000-8000-000000000000")}) {
        EXPECT_EQ(fermer(inconnu).corps, "Sauvegarde introuvable");
        EXPECT_EQ(texte(inconnu, "a", "b").corps, "Sauvegarde introuvable");
        EXPECT_EQ(ajouter(inconnu, "a", "b").corps, "Sauvegarde introuvable");
        EXPECT_EQ(annuler(inconnu).corps, "null");
    }
}

TEST_F(Sauvegardes, ClotureEchoueeGardeLePartiel) {
    DossierTemporaire d;
    auto final_ = d / "copie.zip";
    // The final path is a directory with a file in it, so the rename on close fails with EISDIR.
    fs::create_directories(final_ / "occupe");  // a non-empty folder cannot be replaced by a file
    auto id = ouvrir("acme", "x.zip", final_.string());
    ASSERT_TRUE(texte(id, "a.txt", "a").succes);
    // The close fails with the system's error; the directory and its content stay as they were.
    EXPECT_EQ(fermer(id).corps, "Is a directory (os error 21)");
    EXPECT_TRUE(fs::is_directory(final_ / "occupe"));
    // The finished archive stays under its unfinished name; the session is gone.
    auto lu = lire_archive(d / "copie.zip.partiel");
    EXPECT_EQ(lu["entrees"].size(), 1u);
    EXPECT_EQ(fermer(id).corps, "Sauvegarde introuvable");
}

TEST_F(Sauvegardes, EcritureRefuseeNeRemplacePasLAncienne) {
    // The file size limit stands in for a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    DossierTemporaire d;
    auto final_ = d / "copie.zip";
    test::ecrire_tout(final_, "ancienne sauvegarde");
    auto id = ouvrir("acme", "x.zip", final_.string());
    ASSERT_TRUE(texte(id, "petit.txt", "bonjour").succes);

    rlimit ancienne{};
    getrlimit(RLIMIT_FSIZE, &ancienne);
    rlimit limite = ancienne;
    // 64 KiB, below the 200,000 stored (not compressed) bytes of the next entry, so the write must
    // pass the limit.
    limite.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    auto r = ajouter(id, "gros.bin", octets_aleatoires(200'000, 2), "0");
    EXPECT_EQ(r.corps, "File too large (os error 27)");
    // The limit is restored before any further write, so that the later steps and tests are not
    // affected by it.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &ancienne), 0);

    // The session stays open and takes entries...
    EXPECT_EQ(texte(id, "suite.txt", "x").corps, chaine("suite.txt"));
    // ...but a damaged archive never takes the final name.
    EXPECT_EQ(fermer(id).corps, "File too large (os error 27)");
    EXPECT_EQ(test::lire_tout(final_), "ancienne sauvegarde");
    EXPECT_TRUE(fs::exists(d / "copie.zip.partiel"));
}

TEST_F(Sauvegardes, CorpsEtEntetes) {
    // The body is read only once the headers and the session are known: a
    // call that fails before leaves it unread, but for the pieces already
    // waiting. A JSON payload is no file.
    const std::string contenu = octets_aleatoires(3 * DeflateParallele::kBloc + 777, 11);
    auto id = ouvrir("acme", "x.zip");
    struct Cas {
        Entetes entetes;
        std::string attendu;
        bool lu;  // whether the whole body is taken
    };
    // Header names are read in any case ("Id", "NOM", "ID"). A non-ASCII "nom" counts as missing,
    // and a non-ASCII "compresser" means deflate. A missing id or nom, or an unknown session,
    // fails before the body is read.
    const std::vector<Cas> cas = {
        {{{"id", id}, {"nom", "a.bin"}}, chaine("a.bin"), true},
        {{{"id", id}, {"nom", "a.bin"}, {"compresser", "0"}}, chaine("a (2).bin"), true},
        {{{"Id", id}, {"NOM", "b.bin"}, {"compresser", "caf\xC3\xA9"}}, chaine("b.bin"), true},
        {{{"nom", "a.bin"}}, "id manquant", false},
        {{{"ID", id}}, "nom manquant", false},
        {{{"id", id}, {"nom", "caf\xC3\xA9"}}, "nom manquant", false},
        {{{"id", "inconnue"}, {"nom", "a.bin"}}, "Sauvegarde introuvable", false},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.attendu);
        // A queue of two pieces: a call that never reads the body lets the feeder push at most
        // those two.
        auto pieces = std::make_shared<CorpsEnPieces>(2);
        test::Alimentation alimentation(pieces, test::decoupe(contenu, {100'000}));
        auto r = pont.appeler("sauvegarde_ajouter", Requete(true, c.entetes, pieces));
        alimentation.attendre();
        EXPECT_EQ(r.corps, c.attendu);
        // (size + 99,999) / 100,000 is the piece count rounded up, the whole body.
        if (c.lu) EXPECT_EQ(alimentation.fournies(), (contenu.size() + 99'999) / 100'000);
        else EXPECT_LE(alimentation.fournies(), 2u);  // at most the queue's two
    }
    // A JSON payload with the same headers has no body pieces, so there is no file to add.
    EXPECT_EQ(pont.appeler("sauvegarde_ajouter", Json::object({{"id", id}, {"nom", "a"}}), {{"id", id}, {"nom", "a"}})
                  .corps,
              "Fichier vide");
    ASSERT_TRUE(fermer(id).succes);
    auto zip = sauvegardes("acme") / "x.zip";
    auto [statut, sortie] = test::unzip_t(zip);
    EXPECT_EQ(statut, 0) << sortie;
    auto lu = lire_archive(zip);
    // Only the first three cases were written, in order: the default, "0" and the unreadable
    // "compresser".
    ASSERT_EQ(lu["entrees"].size(), 3u);
    // An unreadable "compresser" compresses.
    EXPECT_EQ(lu["entrees"][0]["methode"], 8);
    EXPECT_EQ(lu["entrees"][1]["methode"], 0);
    EXPECT_EQ(lu["entrees"][2]["methode"], 8);
    for (const auto& e : lu["entrees"]) EXPECT_EQ(e["sha256"], sha256(contenu));
}

TEST_F(Sauvegardes, DossierDeSauvegardes) {
    // The slug is cleaned to letters, digits and underscores: "Acmé Corp_2" gives "AcmCorp_2".
    // Asking again returns the same folder.
    auto r = pont.appeler("sauvegarde_dossier", {{"slug", "Acmé Corp_2"}});
    EXPECT_EQ(r.corps, chaine(sauvegardes("AcmCorp_2").string()));
    EXPECT_TRUE(fs::is_directory(sauvegardes("AcmCorp_2")));
    EXPECT_EQ(pont.appeler("sauvegarde_dossier", {{"slug", "Acmé Corp_2"}}).corps, r.corps);
    EXPECT_EQ(pont.appeler("sauvegarde_dossier", {{"slug", "../.."}}).corps, "Entreprise invalide");
    // A file where the folder should be: mkdir's own error, as for every folder the program creates.
    test::ecrire_tout(sauvegardes("AcmCorp_2").parent_path() / "bloque", "");
    EXPECT_EQ(pont.appeler("sauvegarde_dossier", {{"slug", "bloque"}}).corps, "File exists (os error 17)");
}

TEST_F(Sauvegardes, SessionsEcritesEnParallele) {
    // 8 threads × 12 entries into each of 4 sessions: 96 entries per archive and 384 calls in all.
    constexpr int kSessions = 4, kFils = 8, kEntrees = 12;
    std::vector<std::string> ids;
    for (int s = 0; s < kSessions; ++s) ids.push_back(ouvrir("acme", "p" + std::to_string(s) + ".zip"));

    // Every thread writes into every session: same names, different bytes.
    std::vector<std::thread> fils;
    std::atomic<int> echecs{0};
    for (int f = 0; f < kFils; ++f)
        fils.emplace_back([&, f] {
            for (int e = 0; e < kEntrees; ++e)
                for (int s = 0; s < kSessions; ++s) {
                    // Seed f × 1000 + e and size 5000 + 97 × e make every (thread, entry) content
                    // distinct, so the set of hashes can be rebuilt below.
                    auto contenu = octets_aleatoires(5000 + 97 * e, static_cast<unsigned>(f * 1000 + e));
                    // Even e adds a file, stored when e is a multiple of 4 and otherwise deflated;
                    // odd e adds text. Names repeat across threads and must be made unique per
                    // session.
                    auto r = (e % 2 == 0) ? ajouter(ids[s], "fil/donnees.bin", contenu, e % 4 == 0 ? "0" : "1")
                                          : texte(ids[s], "fil/texte.txt", std::to_string(f) + ":" + std::to_string(e));
                    if (!r.succes) ++echecs;
                }
        });
    for (auto& f : fils) f.join();
    EXPECT_EQ(echecs, 0);

    for (int s = 0; s < kSessions; ++s) {
        auto r = fermer(ids[s]);
        ASSERT_TRUE(r.succes) << r.corps;
        auto zip = sauvegardes("acme") / ("p" + std::to_string(s) + ".zip");
        auto [statut, sortie] = test::shell("unzip -tq " + quote(zip) + " 2>&1");
        EXPECT_EQ(statut, 0) << sortie;
        auto lu = lire_archive(zip);
        ASSERT_EQ(lu["entrees"].size(), static_cast<std::size_t>(kFils * kEntrees));
        std::set<std::string> noms, empreintes;
        for (const auto& e : lu["entrees"]) {
            noms.insert(e["nom"].get<std::string>());
            empreintes.insert(e["sha256"].get<std::string>());
        }
        // 96 distinct names: no renaming collided, even with eight threads on one session.
        EXPECT_EQ(noms.size(), static_cast<std::size_t>(kFils * kEntrees));
        std::set<std::string> attendues;
        for (int f = 0; f < kFils; ++f)
            for (int e = 0; e < kEntrees; ++e)
                attendues.insert(sha256(e % 2 == 0 ? octets_aleatoires(5000 + 97 * e, static_cast<unsigned>(f * 1000 + e))
                                                   : std::to_string(f) + ":" + std::to_string(e)));
        EXPECT_EQ(empreintes, attendues);
    }
}

TEST(TableSauvegardes, VerrouInutilisableApresUnEchec) {
    TableSauvegardes table;
    // The callback throws while the table's lock is held; the exception reaches the caller.
    EXPECT_THROW(table.avec_verrou([](auto&) -> Resultat<Rien> { throw std::runtime_error("panne"); }),
                 std::runtime_error);
    auto r = table.avec_verrou([](auto&) -> Resultat<Rien> { return Rien{}; });
    // After that exception the table refuses any further locked call with "verrou", even one whose
    // callback would succeed.
    EXPECT_EQ(r.texte_erreur(), "verrou");
}

}  // namespace
}  // namespace velquin
