// File intake and deliveries through the bridge.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "espace.hpp"
#include "lib/livraisons/livraisons.hpp"
#include "support.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;
using test::chaine;
using test::lire_tout;

// Sets both access and modification time. AT_SYMLINK_NOFOLLOW dates a symbolic link itself rather
// than its target, which LiensSymboliques relies on.
void dater(const fs::path& p, std::int64_t secondes) {
    timespec t[2] = {{secondes, 0}, {secondes, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Test space holding one brand folder named "M". Every helper below works inside it.
struct Marque : test::Espace {
    fs::path dossier() const { return marques() / "M"; }
    // Creates any missing parent folders, writes the content and returns the full path, so calls
    // can be chained with dater.
    fs::path fichier(const std::string& relatif, const std::string& contenu = "x") {
        auto p = dossier() / relatif;
        fs::create_directories(p.parent_path());
        test::ecrire_tout(p, contenu);
        return p;
    }
    // Adds the brand to the payload and expects success. On failure it returns a null Json, so
    // comparisons fail cleanly instead of parsing an error text.
    Json liste(const std::string& cmd, Json charge) {
        charge["marque"] = "M";
        auto r = appeler(cmd, charge);
        EXPECT_TRUE(r.succes) << r.corps;
        return r.succes ? Json::parse(r.corps) : Json();
    }
};

TEST(AjouterImages, NomsLibresEtErreurs) {
    Marque e;
    auto photo = e.home / "photo.jpg";
    test::ecrire_tout(photo, "jpeg");
    auto uploads = e.dossier() / "uploads";
    EXPECT_EQ(e.liste("ajouter_images", {{"chemins", Json::array()}}), Json::array());
    // An empty list still creates the uploads folder.
    EXPECT_TRUE(fs::is_directory(uploads));

    // Copying the same source twice keeps both copies. The second takes a "2-" prefix instead of
    // overwriting.
    EXPECT_EQ(e.liste("ajouter_images", {{"chemins", {photo.string(), photo.string()}}}),
              (Json{(uploads / "photo.jpg").string(), (uploads / "2-photo.jpg").string()}));
    EXPECT_EQ(lire_tout(uploads / "2-photo.jpg"), "jpeg");

    auto appel = [&](Json chemins) { return e.appeler("ajouter_images", {{"marque", "M"}, {"chemins", chemins}}); };
    // Each call copies the photo before failing on the nameless path. With photo.jpg and
    // 2-photo.jpg already there, the four calls leave 3- to 6-photo.jpg behind.
    for (const char* sans_nom : {"", "/", "a/..", "."}) {
        auto r = appel({photo.string(), sans_nom});
        EXPECT_EQ(r.corps, "fichier") << sans_nom;
    }
    EXPECT_TRUE(fs::exists(uploads / "6-photo.jpg")) << "copies made before the failure stay";
    // The error text for a missing source is passed through from the system error.
    EXPECT_EQ(appel({(e.home / "absente.png").string()}).corps, "No such file or directory (os error 2)");
    EXPECT_FALSE(appel({e.home.chemin().string()}).succes);
    auto nombre = [&] { return std::distance(fs::directory_iterator(uploads), fs::directory_iterator()); };
    auto avant = nombre();
    // The five-character literal puts a real NUL byte inside the path. The check that follows
    // shows no file is created for it.
    EXPECT_EQ(appel({photo.string() + std::string("\0.png", 5)}).corps, "file name contained an unexpected NUL byte");
    EXPECT_EQ(nombre(), avant);
    EXPECT_EQ(e.appeler("ajouter_images", {{"marque", "."}, {"chemins", Json::array()}}).corps, "Marque invalide");
}

TEST(EcrireUpload, FiltreEtRemplacement) {
    Marque e;
    auto ecrire = [&](const std::string& nom, const std::string& contenu, const std::string& marque = "M") {
        return e.pont.appeler_brut("ecrire_upload", Octets(contenu.begin(), contenu.end()),
                                   {{"marque", marque}, {"nom", nom}});
    };
    // Characters outside the kept set are dropped from the name: "ma photo (1).png" becomes
    // "maphoto1.png".
    auto r = ecrire("ma photo (1).png", "un");
    EXPECT_EQ(r.corps, chaine((e.dossier() / "uploads/maphoto1.png").string()));
    // Unlike ajouter_images, writing the same name again replaces the file without numbering a
    // copy.
    ecrire("ma photo (1).png", "deux");
    EXPECT_EQ(lire_tout(e.dossier() / "uploads/maphoto1.png"), "deux");
    EXPECT_TRUE(ecrire("vide.txt", "").succes);

    // A name is rejected when filtering leaves it empty ("()", "*?") or starting with a dot ("
    // .env" loses its space and becomes ".env").
    for (const char* nom : {"", "()", ".env", " .env", "*?"}) EXPECT_EQ(ecrire(nom, "x").corps, "Nom de fichier invalide") << nom;
    // The slashes are dropped, so "../../x.png" becomes "....x.png", which starts with a dot and
    // is rejected. Below, "a/../x.png" becomes the accepted "a..x.png".
    EXPECT_EQ(ecrire("../../x.png", "x").corps, "Nom de fichier invalide");
    EXPECT_EQ(ecrire("a/../x.png", "x").corps, chaine((e.dossier() / "uploads/a..x.png").string()));
    EXPECT_EQ(ecrire("a.png", "x", "a/b").corps, "Marque invalide");
    EXPECT_EQ(e.pont.appeler_brut("ecrire_upload", {}, {{"nom", "a.png"}}).corps, "marque manquant");
    // Through appeler with a JSON value instead of raw bytes, the answer is "Fichier vide", while
    // the empty raw write above succeeds.
    EXPECT_EQ(e.pont.appeler("ecrire_upload", Json{{"marque", "M"}}, {{"marque", "M"}, {"nom", "a"}}).corps,
              "Fichier vide");
}

TEST(Livraisons, ContenuLegendeEtOrdre) {
    Marque e;
    EXPECT_EQ(e.liste("livraisons", {}), Json::array());
    // Listing deliveries does not create the missing sorties folder.
    EXPECT_FALSE(fs::exists(e.dossier() / "sorties"));

    // Images to depth 2, extensions without regard to case, hidden folders skipped.
    for (const char* f : {"a/IMAGE.PNG", "a/photo.Jpeg", "a/.png", "a/b.webp", "a/1/c.jpg", "a/1/2/d.jpg",
                          "a/1/2/3/e.jpg", "a/.cache/f.png", "a/film.MOV", "a/1/clip.m4v", "a/notes.txt"})
        e.fichier(std::string("sorties/") + f);
    // Folders named like images. The hidden one is not walked, and the one inside a/1/2 would be
    // at depth 3. Both appear in the list by their names.
    fs::create_directories(e.dossier() / "sorties/a/.dossier.png");
    fs::create_directories(e.dossier() / "sorties/a/1/2/dossier.png");
    // A caption file whose bytes are not valid UTF-8 is passed over, so delivery a takes its
    // caption from legendes.txt.
    e.fichier("sorties/a/Description.txt", "\xff\xfe");
    e.fichier("sorties/a/legendes.txt", " Légende \n");
    e.fichier("sorties/b/Légende.txt", "");
    // With both files present, Description.txt wins over legendes.txt.
    e.fichier("sorties/c/Description.txt", "premier");
    e.fichier("sorties/c/legendes.txt", "second");
    fs::create_directories(e.dossier() / "sorties/d");
    // A loose file directly in sorties is not a delivery, so four folders give four entries.
    e.fichier("sorties/fichier.png");

    auto sorties = e.dossier() / "sorties";
    dater(sorties / "a", 2000);
    dater(sorties / "b", 3000);
    dater(sorties / "c", 3000);
    // A date before the epoch, reported as 0 below.
    dater(sorties / "d", -5);

    auto liste = e.liste("livraisons", {});
    ASSERT_EQ(liste.size(), 4u);
    // Equal dates keep the folder listing's order; before the epoch counts as 0.
    std::vector<std::string> ordre;
    // b and c share a date, so their expected order is taken from the same directory listing the
    // code reads.
    for (const auto& entree : fs::directory_iterator(sorties))
        if (auto n = entree.path().filename().string(); n == "b" || n == "c") ordre.push_back(n);
    EXPECT_EQ(liste[0]["nom"], ordre[0]);
    EXPECT_EQ(liste[1]["nom"], ordre[1]);
    EXPECT_EQ(liste[2]["nom"], "a");
    EXPECT_EQ(liste[3]["nom"], "d");
    EXPECT_EQ(liste[3]["date"], 0);

    auto a = liste[2];
    auto s = [&](const char* r) { return (sorties / "a" / r).string(); };
    // JsonOrdonne keeps the keys in the order written, which lets the field order of the answer be
    // checked.
    auto brut = JsonOrdonne::parse(e.appeler("livraisons", {{"marque", "M"}}).corps);
    std::vector<std::string> cles;
    for (const auto& [cle, valeur] : brut[2].items()) cles.push_back(cle);
    EXPECT_EQ(cles, (std::vector<std::string>{"nom", "chemin", "date", "images", "videos", "legende"}));
    EXPECT_EQ(a["chemin"], (sorties / "a").string());
    EXPECT_EQ(a["date"], 2000);
    // Folders that are not walked (hidden, or at depth 0) are judged by their name.
    EXPECT_EQ(a["images"], (Json{s(".dossier.png"), s("1/2/d.jpg"), s("1/2/dossier.png"), s("1/c.jpg"), s("IMAGE.PNG"),
                                 s("b.webp"), s("photo.Jpeg")}));
    EXPECT_EQ(a["videos"], (Json{s("1/clip.m4v"), s("film.MOV")}));
    // The caption is kept as read, with its spaces and newline.
    EXPECT_EQ(a["legende"], " Légende \n");
    EXPECT_EQ(liste[ordre[0] == "b" ? 0 : 1]["legende"], "");
    EXPECT_EQ(liste[ordre[0] == "c" ? 0 : 1]["legende"], "premier");
    // A delivery with no caption file gets null, while an empty caption file gives "".
    EXPECT_TRUE(liste[3]["legende"].is_null());
}

// The answer is written straight as text: byte for byte what the JSON
// library writes for the same list, whatever the names and captions hold.
TEST(Livraisons, ReponseIdentiqueAuJsonDeLaBibliotheque) {
    Marque e;
    const std::string noms[] = {
        "guillemet \"dit\"", "oblique \\ et", "contr\x01le\ttab\x1f\x7f", "accentué · 日本",
        std::string("invalide \xff\xfe fin"), std::string("coupé \xc3"), "Description.txt", "vide"};
    std::int64_t date = 1000;
    for (const auto& nom : noms) {
        e.fichier("sorties/" + nom + "/" + nom + ".png");
        e.fichier("sorties/" + nom + "/r/clip " + nom + ".mp4");
        // Dates rise by 7 from 1007, giving each delivery its own date.
        dater(e.dossier() / "sorties" / nom, date += 7);
    }
    e.fichier("sorties/vide/legendes.txt", "l\xc3\xa9gende \"\n\x02\\ \xe2\x80\xa6");
    e.fichier("sorties/guillemet \"dit\"/Description.txt", "");
    e.fichier("sorties/Description.txt/Légende.txt", "premier\r\n");
    // An unlistable delivery, a date before the epoch.
    fs::create_directories(e.dossier() / "sorties/fermée");
    ::chmod((e.dossier() / "sorties/fermée").c_str(), 0);
    // This delivery is also given a date before the epoch.
    dater(e.dossier() / "sorties/vide", -5);

    auto liste = livraisons("M");
    ASSERT_TRUE(liste);
    // The unlistable folder is still listed, giving one entry more than the names.
    ASSERT_EQ(liste->size(), std::size(noms) + 1);
    auto r = e.appeler("livraisons", {{"marque", "M"}});
    ::chmod((e.dossier() / "sorties/fermée").c_str(), 0755);
    ASSERT_TRUE(r.succes) << r.corps;
    // The command's text must equal the library's compact dump of the same list, byte for byte.
    EXPECT_EQ(r.corps, json_compact(JsonOrdonne(*liste)));
    EXPECT_NE(r.corps.find("\\u0001"), std::string::npos);
    // Invalid UTF-8 must come out as U+FFFD, whose bytes are EF BF BD.
    EXPECT_NE(r.corps.find("\xef\xbf\xbd"), std::string::npos);
}

// Hundreds of deliveries are walked by several threads: same contents, and
// equal dates still keep the listing's order.
TEST(Livraisons, BeaucoupDeDossiers) {
    Marque e;
    const int n = 600;
    auto sorties = e.dossier() / "sorties";
    for (int i = 0; i < n; ++i) {
        auto nom = "post-" + std::to_string(i);
        e.fichier("sorties/" + nom + "/a.png");
        e.fichier("sorties/" + nom + "/rendu/b.mp4");
        e.fichier("sorties/" + nom + "/Description.txt", nom);
        // One loose image per 50 folders; none of them may show up as a delivery.
        if (i % 50 == 0) e.fichier("sorties/fichier-" + std::to_string(i) + ".png");
    }
    // Only seven distinct dates (1000 to 1006), so most deliveries tie with many others.
    for (int i = 0; i < n; ++i) dater(sorties / ("post-" + std::to_string(i)), 1000 + i % 7);

    std::vector<std::pair<std::int64_t, std::string>> attendu;
    for (const auto& entree : fs::directory_iterator(sorties)) {
        auto nom = entree.path().filename().string();
        // The index after "post-" gives back the date set above.
        if (nom.starts_with("post-")) attendu.emplace_back(1000 + std::stoi(nom.substr(5)) % 7, nom);
    }
    // A stable sort on descending date keeps the listing's order among equal dates, which is the
    // order the command must return.
    std::stable_sort(attendu.begin(), attendu.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

    auto liste = e.liste("livraisons", {});
    ASSERT_EQ(liste.size(), attendu.size());
    for (std::size_t i = 0; i < attendu.size(); ++i) {
        const auto& [date, nom] = attendu[i];
        // ASSERT stops at the first misplaced entry rather than reporting hundreds of failures.
        ASSERT_EQ(liste[i]["nom"], nom) << i;
        EXPECT_EQ(liste[i]["date"], date);
        EXPECT_EQ(liste[i]["legende"], nom);
        EXPECT_EQ(liste[i]["images"], Json{(sorties / nom / "a.png").string()});
        EXPECT_EQ(liste[i]["videos"], Json{(sorties / nom / "rendu/b.mp4").string()});
    }
}

TEST(Livraisons, LiensSymboliques) {
    Marque e;
    // A link to a folder is a delivery dated by the link itself and walked
    // like a folder; a dangling link is judged by its name; a link to a file
    // named like a caption is read.
    e.fichier("ailleurs/vrai/a.png");
    e.fichier("ailleurs/texte.txt", "lien");
    auto sorties = e.dossier() / "sorties";
    fs::create_directories(sorties / "p");
    fs::create_symlink(e.dossier() / "ailleurs/vrai", sorties / "p/sous");
    fs::create_symlink(e.dossier() / "absent", sorties / "p/perdu.jpg");
    fs::create_symlink(e.dossier() / "ailleurs/texte.txt", sorties / "p/Description.txt");
    // A link to a folder, listed as the delivery "lien". The dangling top-level "lien-mort" is not
    // listed, so two entries remain.
    fs::create_symlink(e.dossier() / "ailleurs", sorties / "lien");
    fs::create_symlink(e.dossier() / "absent", sorties / "lien-mort");
    dater(sorties / "p", 1000);
    dater(sorties / "lien", 5000);
    // The target folder is dated 100, yet "lien" reports 5000, the time set on the link itself.
    dater(e.dossier() / "ailleurs", 100);

    auto liste = e.liste("livraisons", {});
    ASSERT_EQ(liste.size(), 2u);
    EXPECT_EQ(liste[0]["nom"], "lien");
    EXPECT_EQ(liste[0]["date"], 5000);
    // Paths keep the link's name ("lien/vrai/a.png") and are not resolved to the target.
    EXPECT_EQ(liste[0]["images"], (Json{(sorties / "lien/vrai/a.png").string()}));
    // The dangling perdu.jpg counts by its name, and the linked folder "sous" is walked for a.png.
    EXPECT_EQ(liste[1]["images"], (Json{(sorties / "p/perdu.jpg").string(), (sorties / "p/sous/a.png").string()}));
    EXPECT_EQ(liste[1]["legende"], "lien");
}

// Links that lead back up the walk's own path are not entered again (same
// device and inode), whichever walk meets them; a second way down to a
// folder that is not an ancestor is still walked. Answers stay small and quick.
TEST(Livraisons, LiensQuiBouclent) {
    struct Cas {
        const char* nom;
        std::vector<std::pair<std::string, std::string>> liens;  // below "sorties", and where they point
        std::vector<std::string> images;                         // of "post", below "sorties"
    };
    auto liens = [](const std::string& dossier, int n) {
        std::vector<std::pair<std::string, std::string>> l;
        // "." is resolved from the link's own folder, so each link points back at the folder that
        // holds it.
        for (int i = 0; i < n; ++i) l.emplace_back(dossier + "/lien-" + std::to_string(i), ".");
        return l;
    };
    const Cas cas[] = {
        {"300 liens de la livraison vers elle-même", liens("post", 300), {"post/a.png", "post/sous/b.png"}},
        {"32 liens de sorties vers elle-même", liens(".", 32), {"post/a.png", "post/sous/b.png"}},
        {"boucles deux niveaux plus bas",
         {{"post/sous/boucle", "../.."}, {"post/sous/haut", "../../.."}, {"post/sous/ici.png", "."}},
         {"post/a.png", "post/sous/b.png"}},
        {"un second chemin qui ne boucle pas", {{"post/double", "sous"}},
         {"post/a.png", "post/double/b.png", "post/sous/b.png"}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        Marque e;
        auto sorties = e.dossier() / "sorties";
        e.fichier("sorties/post/a.png");
        e.fichier("sorties/post/sous/b.png");
        for (const auto& [lien, cible] : c.liens) fs::create_symlink(cible, sorties / lien);
        Json attendu = Json::array();
        for (const auto& i : c.images) attendu.push_back((sorties / i).string());

        const auto debut = std::chrono::steady_clock::now();
        auto r = e.appeler("livraisons", {{"marque", "M"}});
        ASSERT_TRUE(r.succes);
        // A cap on the answer size: without the loop guard, repeated entries through the links
        // would exceed it.
        ASSERT_LT(r.corps.size(), 64u << 10);
        Json post;
        for (const auto& l : Json::parse(r.corps))
            if (l["nom"] == "post") post = l;
        EXPECT_EQ(post["images"], attendu);
        // images_recentes must meet the same loops and return the same images.
        EXPECT_EQ(e.liste("images_recentes", {{"depuis", 0}}), attendu);
        EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(10));
    }
}

// A caption file above 1 MiB is left out as one that cannot be read, and the
// next caption file is tried; one of exactly 1 MiB is taken.
TEST(Livraisons, LegendeTropGrande) {
    Marque e;
    // resize_file makes a large sparse file without writing its contents.
    auto creuse = [&](const std::string& relatif, std::uintmax_t taille) {
        e.fichier(relatif, "");
        fs::resize_file(e.dossier() / relatif, taille);
    };
    creuse("sorties/a/Description.txt", 16u << 20);
    e.fichier("sorties/a/Légende.txt", "la suivante");
    e.fichier("sorties/b/Description.txt", std::string(LEGENDE_OCTETS_MAX, 'b'));
    e.fichier("sorties/c/Description.txt", std::string(LEGENDE_OCTETS_MAX + 1, 'c'));
    e.fichier("sorties/c/legendes.txt", "la dernière");
    creuse("sorties/d/legendes.txt", 8u << 20);

    auto r = e.appeler("livraisons", {{"marque", "M"}});
    ASSERT_TRUE(r.succes);
    // Only b's caption may bring a maximum-size text into the answer. The oversized files must not
    // be read in.
    ASSERT_LT(r.corps.size(), LEGENDE_OCTETS_MAX + 4096);
    std::map<std::string, Json> legendes;
    for (const auto& l : Json::parse(r.corps)) legendes[l["nom"]] = l["legende"];
    EXPECT_EQ(legendes["a"], "la suivante");
    EXPECT_EQ(legendes["b"], std::string(LEGENDE_OCTETS_MAX, 'b'));
    EXPECT_EQ(legendes["c"], "la dernière");
    // With only an oversized caption file, the caption is null.
    EXPECT_TRUE(legendes["d"].is_null());
}

TEST(ImagesRecentes, SortiesPuisPosts) {
    Marque e;
    const std::int64_t depuis = 1'700'000'000;
    // The new file's modification time is set to exactly the threshold.
    auto nouveau = [&](const std::string& relatif) { dater(e.fichier(relatif), depuis); };
    auto recentes = [&](std::uint64_t d) { return e.liste("images_recentes", {{"depuis", d}}); };
    auto p = [&](const std::string& r) { return (e.dossier() / r).string(); };

    EXPECT_EQ(recentes(0), Json::array());
    // "posts": previews first, then what lies in a "rendu" folder; nothing else.
    nouveau("posts/z/apercu-1.png");
    nouveau("posts/a/rendu/final.png");
    nouveau("posts/planche.jpg");
    nouveau("posts/autre.png");
    nouveau("posts/a/rendu.png");
    nouveau("posts/1/2/3/4/apercu-profond.png");
    nouveau("posts/1/2/3/4/5/apercu-trop-profond.png");
    // One second older than the threshold, so it is left out. The threshold itself is inclusive.
    dater(e.fichier("posts/apercu-vieux.png"), depuis - 1);
    // The first three follow path byte order. The image in "rendu" comes after them even though
    // "a/" would sort first. autre.png, rendu.png and the preview at depth 5 are absent.
    EXPECT_EQ(recentes(depuis), (Json{p("posts/1/2/3/4/apercu-profond.png"), p("posts/planche.jpg"),
                                      p("posts/z/apercu-1.png"), p("posts/a/rendu/final.png")}));

    // Any new image of "sorties" wins; order is the path text's byte order.
    nouveau("sorties/a-b/x.png");
    nouveau("sorties/a/y.png");
    // Posts are no longer listed once sorties has a new image. "a-b/" precedes "a/" since '-' (45)
    // < '/' (47).
    EXPECT_EQ(recentes(depuis), (Json{p("sorties/a-b/x.png"), p("sorties/a/y.png")}));
    EXPECT_EQ(recentes(depuis + 1), Json::array());

    // Zero padding keeps byte order equal to number order for the 85 names.
    for (int i = 0; i < 85; ++i) nouveau("sorties/lot/" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
    auto liste = recentes(depuis);
    // 87 recent images are cut to 80. After a-b/x.png and a/y.png come lot/00 to lot/77, so index
    // 79 is lot/77.
    ASSERT_EQ(liste.size(), 80u);
    EXPECT_EQ(liste[0], p("sorties/a-b/x.png"));
    EXPECT_EQ(liste[79], p("sorties/lot/77.png"));

    // A negative or fractional threshold is rejected with an error text containing "invalid".
    EXPECT_NE(e.appeler("images_recentes", {{"marque", "M"}, {"depuis", -1}}).corps.find("invalid"), std::string::npos);
    EXPECT_NE(e.appeler("images_recentes", {{"marque", "M"}, {"depuis", 1.5}}).corps.find("invalid"), std::string::npos);
}

}  // namespace
}  // namespace velquin
