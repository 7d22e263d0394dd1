// Brand folders, the seed, "marque.json" and post styles through the bridge.

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/marques/marque.hpp"
#include "lib/marques/skills.hpp"
#include "espace.hpp"
#include "support.hpp"

namespace velquin {
namespace {

namespace fs = std::filesystem;
using test::DossierTemporaire;
using test::lire_tout;
using test::Pont;
using test::chaine;
using test::kNomSkill;

// Tests the brand commands called through the bridge: name checks, the base folder, preparing a
// brand from a skill template, seeding brands from the resource folder, listing brand sheets, and
// reading and writing post styles. Each test builds an Espace, which gives a home folder, a
// resource folder and the brands folder that the commands use. Commands are called by name with
// JSON arguments, and the test checks both the reply body and what is on disk afterwards. This
// Espace adds a skill template under the resources so that brand preparation has something to
// copy. Several tests also check that a rejected call leaves no folder behind.
struct Espace : test::Espace {
    // Writes a post-reseaux template with the given SKILL.md text and one example file;
    // preparer_marque is expected to copy both into a new brand and fill the placeholders.
    void modele(const std::string& skill) {
        fs::create_directories(ressources / "modele/post-reseaux/exemples");
        test::ecrire_tout(ressources / "modele/post-reseaux/SKILL.md", skill);
        test::ecrire_tout(ressources / "modele/post-reseaux/exemples/a.txt", "exemple");
    }
};


// Names may hold spaces, accents and symbols, but the empty name, a dot, a slash, a backslash and
// ".." are refused with the reply "Marque invalide".
TEST(NomsMarque, RegleAvantToutFichier) {
    Espace e;
    struct Cas {
        std::string marque;
        bool valide;
    };
    for (const Cas& c : {Cas{"Café des Arts", true}, Cas{"été-2025 ✓", true}, Cas{"", false}, Cas{"a.b", false},
                         Cas{"a/b", false}, Cas{"a\\b", false}, Cas{"..", false}}) {
        SCOPED_TRACE(c.marque);
        auto r = e.appeler("dossier", {{"marque", c.marque}});
        EXPECT_EQ(r.succes, c.valide) << r.corps;
        if (c.valide) {
            // A valid name answers with the brand folder path as a JSON string and creates that
            // folder.
            EXPECT_EQ(r.corps, chaine((e.marques() / c.marque).string()));
            EXPECT_TRUE(fs::is_directory(e.marques() / c.marque));
        } else {
            EXPECT_EQ(r.corps, "Marque invalide");
        }
        // skills and livraisons must give "Marque invalide" for exactly the invalid names, so the
        // name check comes before any listing.
        for (const char* cmd : {"skills", "livraisons"})
            EXPECT_EQ(e.appeler(cmd, {{"marque", c.marque}}).corps == "Marque invalide", !c.valide);
    }
    // At least one of the valid cases left a folder.
    EXPECT_EQ(fs::directory_iterator(e.marques()) != fs::directory_iterator(), true);
    // A refused name gets no folder, even though it looks like an ordinary file name.
    EXPECT_FALSE(fs::exists(e.home / "Documents/Pelmora/marques/a.b"));
}

// A name made of "M", a NUL byte and "x" must not be cut at the NUL and so reach brand M. Commands
// that touch files fail with the filesystem's NUL error, while the listing commands answer an
// empty array.
TEST(NomsMarque, OctetNulNAtteintPasUneAutreMarque) {
    Espace e;
    const std::string nul = "file name contained an unexpected NUL byte";
    const std::string marque("M\0x", 3);
    // Brand M gets a skill, an image inside that skill and a delivery image, so any call that fell
    // through to M would show in its reply or on disk.
    ASSERT_TRUE(e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", "s"}, {"contenu", "avant"}}).succes);
    test::ecrire_tout(e.marques() / "M/.claude/skills/s/image.png", "x");
    fs::create_directories(e.marques() / "M/sorties/l");
    test::ecrire_tout(e.marques() / "M/sorties/l/a.png", "x");

    EXPECT_EQ(e.appeler("dossier", {{"marque", marque}}).corps, nul);
    EXPECT_EQ(e.appeler("preparer_marque", {{"marque", marque}, {"nom", "n"}, {"description", "d"}}).corps, nul);
    EXPECT_EQ(e.appeler("skill_ecrire", {{"marque", marque}, {"nom", "s"}, {"contenu", "après"}}).corps, nul);
    EXPECT_EQ(e.appeler("skill_lire", {{"marque", marque}, {"nom", "s"}}).corps, nul);
    EXPECT_EQ(e.appeler("ajouter_images", {{"marque", marque}, {"chemins", Json::array()}}).corps, nul);
    // The listing commands do not fail on this name; they find nothing under it.
    for (const char* cmd : {"skills", "livraisons"}) EXPECT_EQ(e.appeler(cmd, {{"marque", marque}}).corps, "[]") << cmd;
    EXPECT_EQ(e.appeler("images_recentes", {{"marque", marque}, {"depuis", 0}}).corps, "[]");

    // M's skill still holds its first content, and no preparation folder or sheet was created for
    // M.
    EXPECT_EQ(lire_tout(e.marques() / "M/.claude/skills/s/SKILL.md"), "avant");
    for (const char* sous : {"posts", "uploads", "marque.json"}) EXPECT_FALSE(fs::exists(e.marques() / "M" / sous)) << sous;
}

// Skill names are checked before any file work. The empty name, a space, an accent, an underscore,
// a dot or a path step all get the kNomSkill reply, and no brands folder is made.
TEST(NomsSkill, Regle) {
    Espace e;
    for (const char* nom : {"", "story promo", "été", "a_b", "a.b", "../x"}) {
        SCOPED_TRACE(nom);
        EXPECT_EQ(e.appeler("skill_lire", {{"marque", "M"}, {"nom", nom}}).corps, kNomSkill);
        EXPECT_EQ(e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", nom}, {"contenu", "x"}}).corps, kNomSkill);
    }
    EXPECT_FALSE(fs::exists(e.marques()));
    // Capitals, digits and hyphens pass.
    auto r = e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", "Story-Promo-2"}, {"contenu", "x"}});
    EXPECT_TRUE(r.succes) << r.corps;
}

// Without a brand, or with a null one, dossier answers the base folder under Documents and creates
// it, but not the brands folder beneath it.
TEST(Dossier, SansMarqueLeDossierDeBase) {
    Espace e;
    for (Json charge : {Json::object(), Json{{"marque", nullptr}}}) {
        auto r = e.appeler("dossier", charge);
        ASSERT_TRUE(r.succes) << r.corps;
        EXPECT_EQ(r.corps, chaine((e.home / "Documents/Pelmora").string()));
    }
    EXPECT_TRUE(fs::is_directory(e.home / "Documents/Pelmora"));
    EXPECT_FALSE(fs::exists(e.marques()));
}

TEST(PreparerMarque, FicheEcriteUneFoisEtModeleRempli) {
    Espace e;
    e.modele("---\ndescription: Posts de {{NOM}}\n---\n{{NOM}} / {{NOM}} : {{DESCRIPTION}}\n");
    // The name holds "{{DESCRIPTION}}" and quotes, and the description holds a tab. This checks
    // the escaping in marque.json and the order in which SKILL.md placeholders are replaced.
    auto r = e.appeler("preparer_marque", {{"marque", "Boulangerie"}, {"nom", "Chez {{DESCRIPTION}} \"Léa\""},
                                           {"description", "Pain\tfrais"}});
    ASSERT_TRUE(r.succes) << r.corps;
    // A successful preparation answers JSON null.
    EXPECT_EQ(r.corps, "null");
    auto dossier = e.marques() / "Boulangerie";
    for (const char* sous : {"posts", "uploads", "sorties", ".claude/skills"})
        EXPECT_TRUE(fs::is_directory(dossier / sous)) << sous;
    // The sheet is pretty-printed with a two-space indent and the fields in the order id, nom,
    // description, couleur. The id comes from the folder name, and couleur starts empty.
    EXPECT_EQ(lire_tout(dossier / "marque.json"),
              "{\n  \"id\": \"Boulangerie\",\n  \"nom\": \"Chez {{DESCRIPTION}} \\\"Léa\\\"\",\n"
              "  \"description\": \"Pain\\tfrais\",\n  \"couleur\": \"\"\n}");
    // The second replacement also runs on what the first put in.
    EXPECT_EQ(lire_tout(dossier / ".claude/skills/post-reseaux/SKILL.md"),
              "---\ndescription: Posts de Chez Pain\tfrais \"Léa\"\n---\n"
              "Chez Pain\tfrais \"Léa\" / Chez Pain\tfrais \"Léa\" : Pain\tfrais\n");
    // Files beside SKILL.md are copied unchanged.
    EXPECT_EQ(lire_tout(dossier / ".claude/skills/post-reseaux/exemples/a.txt"), "exemple");

    // A second call with other values must leave the sheet byte for byte as it was. Because
    // .claude/skills now holds a hidden file, the deleted template is not copied again.
    auto avant = lire_tout(dossier / "marque.json");
    fs::remove_all(dossier / ".claude/skills/post-reseaux");
    test::ecrire_tout(dossier / ".claude/skills/.cache", "");
    r = e.appeler("preparer_marque", {{"marque", "Boulangerie"}, {"nom", "Autre"}, {"description", "Autre"}});
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(lire_tout(dossier / "marque.json"), avant);
    EXPECT_FALSE(fs::exists(dossier / ".claude/skills/post-reseaux")) << "a hidden file is enough to skip the model";

    // The listing returns the same sheet in compact form, with the same field order.
    auto liste = e.appeler("marques");
    EXPECT_EQ(liste.corps, R"([{"id":"Boulangerie","nom":"Chez {{DESCRIPTION}} \"Léa\"","description":"Pain\tfrais","couleur":""}])");
}

// An invalid brand is refused, but the seed from resources/marques has already been copied. A call
// without nom and description fails.
TEST(PreparerMarque, MarqueInvalideApresLaGraine) {
    Espace e;
    fs::create_directories(e.ressources / "marques/Demo");
    auto r = e.appeler("preparer_marque", {{"marque", "a.b"}, {"nom", "n"}, {"description", "d"}});
    EXPECT_EQ(r.corps, "Marque invalide");
    EXPECT_TRUE(fs::is_directory(e.marques() / "Demo"));
    EXPECT_EQ(e.appeler("preparer_marque", {{"marque", "x"}}).succes, false);
}

// Seeding copies resources/marques into the brands folder without overwriting anything. The
// listing keeps only well-formed sheets, sorted by name.
TEST(Marques, GraineSansEcraserEtListeTriee) {
    Espace e;
    // Builds well-formed sheet text with texte_marque_json, so the accepted cases match what the
    // program writes itself.
    auto fiche = [](const std::string& id, const std::string& nom) {
        return texte_marque_json(Marque{id, nom, "d", "#fff"});
    };
    fs::create_directories(e.ressources / "marques/Demo/posts");
    test::ecrire_tout(e.ressources / "marques/Demo/marque.json", fiche("Demo", "Démo"));
    test::ecrire_tout(e.ressources / "marques/Demo/posts/note.txt", "graine");

    // The first listing starts the seed, so Demo shows up without any other call.
    auto r = e.appeler("marques");
    ASSERT_TRUE(r.succes) << r.corps;
    EXPECT_EQ(r.corps, R"([{"id":"Demo","nom":"Démo","description":"d","couleur":"#fff"}])");

    // A changed file stays; a deleted one comes back.
    test::ecrire_tout(e.marques() / "Demo/posts/note.txt", "changé");
    // The later listing still holds "Démo", which can only come from a restored sheet.
    fs::remove(e.marques() / "Demo/marque.json");

    struct Cas {
        std::string dossier, texte;
        bool liste;
    };
    // Accepted: extra fields, whitespace around the object, any key order and a repeated extra
    // key. Refused: a missing field, a repeated required key, a non-string value, trailing text, a
    // non-object top level and invalid UTF-8.
    std::vector<Cas> cas = {
        {"b1", fiche("x", "Beta"), true},
        {"b2", fiche("y", "Beta"), true},
        {"a", " {\"couleur\":\"\",\"nom\":\"Alpha\",\"id\":\"i\",\"description\":\"\",\"autre\":{\"nom\":1}} \n", true},
        {"prefixe", fiche("p", "Alph"), true},
        {"autre-double", R"({"x":1,"id":"i","nom":"Gamma","x":2,"description":"d","couleur":""})", true},
        {"sans-couleur", R"({"id":"i","nom":"n","description":"d"})", false},
        {"double", R"({"id":"i","nom":"n","nom":"m","description":"d","couleur":""})", false},
        {"pas-texte", R"({"id":"i","nom":3,"description":"d","couleur":""})", false},
        {"suite", R"({"id":"i","nom":"n","description":"d","couleur":""} x)", false},
        {"tableau", R"([1])", false},
        {"pas-utf8", "{\"id\":\"i\",\"nom\":\"\xff\",\"description\":\"d\",\"couleur\":\"\"}", false},
    };
    for (const auto& c : cas) {
        fs::create_directories(e.marques() / c.dossier);
        test::ecrire_tout(e.marques() / c.dossier / "marque.json", c.texte);
    }
    // An empty folder and a plain file among the brands are skipped silently.
    fs::create_directories(e.marques() / "vide");
    test::ecrire_tout(e.marques() / "fichier", "x");

    r = e.appeler("marques");
    ASSERT_TRUE(r.succes);
    auto liste = Json::parse(r.corps);
    std::vector<std::string> noms;
    for (const auto& m : liste) noms.push_back(m["nom"]);
    // Sorting is by nom in byte order. "Alph" comes before "Alpha" as a prefix, and "Démo" before
    // "Gamma" because "D" is below "G".
    ASSERT_EQ(noms, (std::vector<std::string>{"Alph", "Alpha", "Beta", "Beta", "Démo", "Gamma"}));
    // Equal names keep the folder listing's order.
    std::vector<std::string> ordre;
    // Maps b1 and b2 to their ids in directory order, to compare with the two "Beta" entries at
    // positions 2 and 3.
    for (const auto& entree : fs::directory_iterator(e.marques()))
        if (auto n = entree.path().filename().string(); n == "b1" || n == "b2") ordre.push_back(n == "b1" ? "x" : "y");
    EXPECT_EQ(liste[2]["id"], ordre[0]);
    EXPECT_EQ(liste[3]["id"], ordre[1]);
    // The copy changed by the test was not overwritten by the second seed.
    EXPECT_EQ(lire_tout(e.marques() / "Demo/posts/note.txt"), "changé");
}

// With no seed and no brands folder, the listing is empty and creates nothing.
TEST(Marques, SansGraineNiDossier) {
    Espace e;
    EXPECT_EQ(e.appeler("marques").corps, "[]");
    EXPECT_FALSE(fs::exists(e.marques()));
}

// description_skill takes the first line that starts with "description:" at column zero, in lower
// case. It trims surrounding whitespace, including Unicode spaces and a trailing CR, and then
// quote marks at both ends. For example, "\"Dit \"bonjour\"\"" gives "Dit \"bonjour". If no such
// line is found, the result is empty.
TEST(Skills, DescriptionRegle) {
    struct Cas {
        const char* texte;
        const char* description;
    };
    for (const Cas& c : {
             Cas{"---\ndescription: Un post\n---", "Un post"},
             Cas{"description:   \"Dit \"bonjour\"\"  \r\nsuite", "Dit \"bonjour"},
             Cas{"  description: indentée\n", ""},
             Cas{"Description: majuscule\n", ""},
             Cas{"titre\n", ""},
             Cas{"description:\u00a0\u3000espaces\u2003\n", "espaces"},
             Cas{"description: première\ndescription: seconde", "première"},
             Cas{"description:\r\n", ""},
         }) {
        EXPECT_EQ(description_skill(c.texte), c.description) << c.texte;
    }
}

TEST(Skills, ListeLectureEcriture) {
    Espace e;
    EXPECT_EQ(e.appeler("skills", {{"marque", "M"}}).corps, "[]");
    // A missing skill answers the system's error text.
    EXPECT_EQ(e.appeler("skill_lire", {{"marque", "M"}, {"nom", "absent"}}).corps,
              "No such file or directory (os error 2)");

    ASSERT_TRUE(e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", "zeta"}, {"contenu", "v1"}}).succes);
    auto style = e.marques() / "M/.claude/skills/zeta";
    EXPECT_EQ(lire_tout(style / "SKILL.md"), "v1");
    // The first write has nothing to back up.
    EXPECT_FALSE(fs::exists(style / "SKILL.avant.md"));
    ASSERT_TRUE(e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", "zeta"}, {"contenu", "description: Z"}}).succes);
    ASSERT_TRUE(e.appeler("skill_ecrire", {{"marque", "M"}, {"nom", "zeta"}, {"contenu", "description: \"Z3\""}}).succes);
    // After three writes the backup holds the second content. Each write replaces SKILL.avant.md
    // with the version it overwrites.
    EXPECT_EQ(lire_tout(style / "SKILL.avant.md"), "description: Z");
    // skill_lire answers the content as a JSON string.
    EXPECT_EQ(e.appeler("skill_lire", {{"marque", "M"}, {"nom", "zeta"}}).corps, chaine("description: \"Z3\""));

    auto skills = e.marques() / "M/.claude/skills";
    fs::create_directories(skills / "alpha");
    test::ecrire_tout(skills / "alpha/SKILL.md", "rien");
    fs::create_directories(skills / "sans-fichier");
    fs::create_directories(skills / "pas-utf8");
    test::ecrire_tout(skills / "pas-utf8/SKILL.md", "description: \xfe");
    test::ecrire_tout(skills / "fichier", "x");
    // Only folders with a SKILL.md that is valid UTF-8 are listed, sorted by name. "alpha" has no
    // description line, so its description is empty.
    EXPECT_EQ(e.appeler("skills", {{"marque", "M"}}).corps,
              R"([{"nom":"alpha","description":""},{"nom":"zeta","description":"Z3"}])");
}

}  // namespace
}  // namespace velquin
